#include "xtest_support.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vexa::xtest {
namespace {

// One Xvfb of the test binary.
struct Server {
    pid_t pid = -1;
    pid_t owner = -1; // the process that started it
    std::string display;
    std::string error;
    bool tried = false;
};

Server g_server; // fonts of the base set only
Server g_stock;  // the font path the server was built with

void stop(Server& server)
{
    // A forked child that exits runs the handlers it inherited; the server
    // belongs to the test binary and outlives the child.
    if (getpid() != server.owner)
        return;
    if (server.pid > 0) {
        kill(server.pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100; ++i) { // 2 s, then insist
            if (waitpid(server.pid, &status, WNOHANG) == server.pid) {
                server.pid = -1;
                return;
            }
            usleep(20000);
        }
        kill(server.pid, SIGKILL);
        waitpid(server.pid, &status, 0);
        server.pid = -1;
    }
}

void stop_servers()
{
    stop(g_server);
    stop(g_stock);
}

long now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// The server writes its display number, then a newline, to the pipe once
// it accepts connections. Without `fontpath` it keeps its built-in one.
bool start_server(Server& server, const char* fontpath)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        server.error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        server.error = std::string("fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // Die with the test binary even when it is killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        // The display-number pipe must survive exec.
        int wfd = dup(fds[1]);
        std::string fdtext = std::to_string(wfd);
        if (fontpath)
            execlp("Xvfb", "Xvfb", "-displayfd", fdtext.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   "-fp", fontpath, "-noreset", (char*)nullptr);
        else
            execlp("Xvfb", "Xvfb", "-displayfd", fdtext.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   "-noreset", (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    server.pid = pid;
    server.owner = getpid();
    static bool atexit_done = false;
    if (!atexit_done) {
        atexit_done = true;
        std::atexit(stop_servers);
    }

    // Xvfb compiles its keymap as it starts: seconds on a loaded machine,
    // more when every test binary starts one at the same time.
    std::string number;
    long deadline = now_ms() + 60000;
    bool done = false;
    while (!done) {
        long left = deadline - now_ms();
        if (left <= 0) {
            server.error = "Xvfb did not report a display within 60 seconds";
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int r = poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            continue;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n == 1) {
            if (c == '\n')
                done = true;
            else
                number += c;
        } else if (n == 0) {
            server.error = "Xvfb exited before reporting a display (is it installed?)";
            break;
        }
    }
    close(fds[0]);
    if (!done || number.empty()) {
        stop(server);
        if (server.error.empty())
            server.error = "Xvfb gave no display number";
        return false;
    }
    server.display = ":" + number;

    // Wait until the server answers a connection.
    for (int i = 0; i < 250; ++i) {
        Display* d = XOpenDisplay(server.display.c_str());
        if (d) {
            XCloseDisplay(d);
            return true;
        }
        usleep(20000);
    }
    server.error = "Xvfb on " + server.display + " does not answer";
    stop(server);
    server.display.clear();
    return false;
}

std::string display_of(Server& server, const char* fontpath, std::string* error)
{
    if (!server.tried) {
        server.tried = true;
        start_server(server, fontpath);
    }
    if (server.display.empty() && error)
        *error = server.error;
    return server.display;
}

} // namespace

std::string server_display(std::string* error)
{
    return display_of(g_server, "/usr/share/fonts/X11/misc,built-ins", error);
}

std::string stock_server_display(std::string* error) { return display_of(g_stock, nullptr, error); }

bool open_app(App* app, const char* app_class, String* fallback, std::string* error)
{
    std::string err;
    std::string name = server_display(&err);
    if (name.empty()) {
        if (error)
            *error = err;
        return false;
    }
    static bool toolkit = false;
    if (!toolkit) {
        XtToolkitInitialize();
        toolkit = true;
    }
    app->context = XtCreateApplicationContext();
    if (fallback)
        XtAppSetFallbackResources(app->context, fallback);
    int argc = 1;
    char arg0[] = "xtest";
    char* argv[] = {arg0, nullptr};
    app->display = XtOpenDisplay(app->context, name.c_str(), "xtest", app_class, nullptr, 0, &argc, argv);
    if (!app->display) {
        if (error)
            *error = "cannot open display " + name;
        XtDestroyApplicationContext(app->context);
        app->context = nullptr;
        return false;
    }
    Arg args[2];
    XtSetArg(args[0], XtNwidth, 400);
    XtSetArg(args[1], XtNheight, 300);
    app->shell = XtAppCreateShell("xtest", app_class, applicationShellWidgetClass, app->display, args, 2);
    return true;
}

void close_app(App* app)
{
    if (app->shell)
        XtDestroyWidget(app->shell);
    app->shell = nullptr;
    // Outside event dispatch the toolkit destroys at once, so the display
    // can go right after.
    if (app->context)
        XtDestroyApplicationContext(app->context); // closes its displays
    app->context = nullptr;
    app->display = nullptr;
}

bool pump(XtAppContext context, int max_ms)
{
    long deadline = now_ms() + max_ms;
    int quiet_rounds = 0;
    while (now_ms() < deadline) {
        bool handled = false;
        // Only X events count toward idleness: repeating timers such as a
        // cursor blink would otherwise keep us busy until the deadline.
        while (XtAppPending(context) & XtIMXEvent) {
            XtAppProcessEvent(context, XtIMXEvent);
            handled = true;
            if (now_ms() >= deadline)
                return false;
        }
        // Timers that are already due run too (the toolkit only hands out
        // due ones), without waiting for future ones.
        if (XtAppPending(context) & XtIMTimer)
            XtAppProcessEvent(context, XtIMTimer);
        Display** displays = nullptr;
        Cardinal count = 0;
        XtGetDisplays(context, &displays, &count);
        for (Cardinal i = 0; i < count; ++i)
            XSync(displays[i], False);
        XtFree(reinterpret_cast<char*>(displays));
        if (XtAppPending(context) & XtIMXEvent)
            continue;
        if (!handled && ++quiet_rounds >= 2)
            return true;
        if (handled)
            quiet_rounds = 0;
        usleep(2000);
    }
    return false;
}

Pixels read_pixels(Display* display, Window window, int x, int y, unsigned width, unsigned height)
{
    Pixels out;
    if (!display || !window || width == 0 || height == 0)
        return out;
    XSync(display, False);
    XImage* image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
    if (!image)
        return out;
    out.width = int(width);
    out.height = int(height);
    out.data.resize(size_t(width) * height);
    for (unsigned row = 0; row < height; ++row)
        for (unsigned col = 0; col < width; ++col)
            out.data[size_t(row) * width + col] = XGetPixel(image, int(col), int(row));
    XDestroyImage(image);
    return out;
}

unsigned long named_pixel(Display* display, const char* name)
{
    XColor exact{}, screen{};
    Colormap cmap = DefaultColormap(display, DefaultScreen(display));
    if (!XAllocNamedColor(display, cmap, name, &screen, &exact))
        return 0;
    return screen.pixel;
}

} // namespace vexa::xtest

namespace vexa::xtest {
namespace {

uint32_t crc32_of(const unsigned char* data, size_t n, uint32_t crc = 0xFFFFFFFFu)
{
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

void put32(std::string& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out += char((v >> s) & 0xFF);
}

void chunk(std::string& out, const char* type, const std::string& data)
{
    put32(out, uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    put32(out, ~crc32_of(reinterpret_cast<const unsigned char*>(body.data()), body.size()));
}

} // namespace

bool write_png(const Pixels& pixels, const std::string& path)
{
    if (pixels.width <= 0 || pixels.height <= 0)
        return false;
    // Rows of filter byte 0 and RGB, kept in stored (uncompressed) deflate
    // blocks: no library needed, and the pictures are small.
    std::string raw;
    for (int y = 0; y < pixels.height; ++y) {
        raw += char(0);
        for (int x = 0; x < pixels.width; ++x) {
            unsigned long p = pixels.at(x, y);
            raw += char((p >> 16) & 0xFF);
            raw += char((p >> 8) & 0xFF);
            raw += char(p & 0xFF);
        }
    }
    std::string z = "\x78\x01";
    for (size_t at = 0; at < raw.size() || at == 0;) {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        bool last = at + n >= raw.size();
        z += char(last ? 1 : 0);
        z += char(n & 0xFF);
        z += char(n >> 8);
        z += char(~n & 0xFF);
        z += char((~n >> 8) & 0xFF);
        z.append(raw, at, n);
        at += n;
        if (last)
            break;
    }
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, uint32_t(pixels.width));
    put32(header, uint32_t(pixels.height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace vexa::xtest
