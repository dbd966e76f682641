// GoogleTest comes before the X headers: Xlib defines macros (None, Bool)
// that clash with its names.
#include <gtest/gtest.h>

#include "xtest_support.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace vexa::xtest;

TEST(XtestSupport, ServerServesTheDeterministicFonts)
{
    std::string err;
    // The first call starts the Xvfb with the misc and built-in font path; later calls return the
    // same name.
    std::string name = server_display(&err);
    ASSERT_FALSE(name.empty()) << err;
    Display* d = XOpenDisplay(name.c_str());
    ASSERT_NE(d, nullptr);
    struct Case {
        const char* name;
        int width, ascent, descent;
    };
    // The three fixed-width bitmap fonts must have these metrics; "fixed" is expected to match
    // 6x13.
    for (const Case& c : {Case{"fixed", 6, 11, 2}, Case{"6x13", 6, 11, 2}, Case{"9x15", 9, 12, 3}}) {
        XFontStruct* f = XLoadQueryFont(d, c.name);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->max_bounds.width, c.width) << c.name;
        EXPECT_EQ(f->ascent, c.ascent) << c.name;
        EXPECT_EQ(f->descent, c.descent) << c.name;
        XFreeFont(d, f);
    }
    XCloseDisplay(d);
    // A second call reuses the same server.
    EXPECT_EQ(server_display(), name);
}

TEST(XtestSupport, ShellPixelsReadBackAfterPump)
{
    App app;
    std::string err;
    ASSERT_TRUE(open_app(&app, "XTest", nullptr, &err)) << err;
    // named_pixel gives 0 for an unknown colour, so the inequality also catches both lookups
    // failing.
    unsigned long red = named_pixel(app.display, "red");
    unsigned long blue = named_pixel(app.display, "blue");
    ASSERT_NE(red, blue);
    Arg args[1];
    XtSetArg(args[0], XtNbackground, red);
    XtSetValues(app.shell, args, 1);
    // Realize, then pump, so the map and the expose that paints the background are handled before
    // the pixels are read.
    XtRealizeWidget(app.shell);
    EXPECT_TRUE(pump(app.context));

    Window w = XtWindow(app.shell);
    Pixels p = read_pixels(app.display, w, 0, 0, 400, 300);
    ASSERT_EQ(p.width, 400);
    EXPECT_EQ(p.at(0, 0), red);
    EXPECT_EQ(p.at(399, 299), red);

    // A drawing shows up exactly where it was made.
    GC gc = XCreateGC(app.display, w, 0, nullptr);
    XSetForeground(app.display, gc, blue);
    // The rectangle covers x 10 to 14 and y 20 to 22, so (14, 22) is its last pixel and (15, 22)
    // and (14, 23) lie just outside.
    XFillRectangle(app.display, w, gc, 10, 20, 5, 3);
    XFreeGC(app.display, gc);
    // read_pixels calls XSync first, so the fill reaches the server before the image is taken.
    p = read_pixels(app.display, w, 0, 0, 30, 30);
    EXPECT_EQ(p.at(10, 20), blue);
    EXPECT_EQ(p.at(14, 22), blue);
    EXPECT_EQ(p.at(15, 22), red);
    EXPECT_EQ(p.at(14, 23), red);
    close_app(&app);
}

TEST(XtestSupport, PumpIsBoundedUnderARepeatingTimer)
{
    App app;
    ASSERT_TRUE(open_app(&app, "XTest"));
    struct Tick {
        // Each firing clears a pixel with exposures on, queuing an Expose event, and re-arms
        // itself after 1 ms; an X event is then always pending, pump never gets two quiet rounds,
        // and only its deadline can end it.
        static void fire(XtPointer data, XtIntervalId*)
        {
            auto* a = static_cast<App*>(data);
            XClearArea(a->display, XtWindow(a->shell), 0, 0, 1, 1, True); // an expose each time
            XtAppAddTimeOut(a->context, 1, fire, data);
        }
    };
    XtRealizeWidget(app.shell);
    XtAppAddTimeOut(app.context, 1, Tick::fire, &app);
    // The result is ignored: the test only needs pump to come back.
    pump(app.context, 300); // must return, idle or not
    close_app(&app);
}

// The PNG is read back by an independent decoder (Python's zlib and the
// format's chunk rules): size, colour type and every pixel.
TEST(XtestSupport, PngWrittenForPeopleDecodesToThePixels)
{
    vexa::xtest::Pixels p;
    p.width = 3;
    p.height = 2;
    // Values are 0xRRGGBB in row-major order, three per row.
    p.data = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0xFFFFFF, 0x123456};
    char dir[] = "/tmp/xtest_png_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/p.png";
    ASSERT_TRUE(vexa::xtest::write_png(p, path));
    // The script checks each chunk's CRC, inflates the joined IDAT data and drops each row's
    // filter byte (rows are 1 + 3 * width bytes).
    std::string script = "import struct,zlib,sys\n"
                         "d=open(sys.argv[1],'rb').read()\n"
                         "assert d[:8]==b'\\x89PNG\\r\\n\\x1a\\n'\n"
                         "i=8;idat=b'';hdr=None\n"
                         "while i<len(d):\n"
                         " n,=struct.unpack('>I',d[i:i+4]);t=d[i+4:i+8];body=d[i+8:i+8+n]\n"
                         " assert struct.unpack('>I',d[i+8+n:i+12+n])[0]==zlib.crc32(t+body)\n"
                         " if t==b'IHDR':hdr=body\n"
                         " if t==b'IDAT':idat+=body\n"
                         " i+=12+n\n"
                         "w,h,depth,ctype=struct.unpack('>IIBB',hdr[:10])\n"
                         "raw=zlib.decompress(idat)\n"
                         "rows=[raw[r*(1+3*w)+1:(r+1)*(1+3*w)].hex() for r in range(h)]\n"
                         "print(w,h,depth,ctype,' '.join(rows))\n";
    // The quoted 'PY' heredoc keeps the shell from expanding $ and backslashes inside the script.
    std::string cmd = "python3 -c \"$(cat <<'PY'\n" + script + "PY\n)\" " + path;
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    pclose(f);
    // Width 3, height 2, depth 8, colour type 2 (RGB), then row 0 as ff0000 00ff00 0000ff and row
    // 1 as 000000 ffffff 123456.
    EXPECT_STREQ(line, "3 2 8 2 ff000000ff000000ff 000000ffffff123456\n");
    unlink(path.c_str());
    rmdir(dir);
}

// A forked child that ends with exit() runs the exit handlers it inherited;
// the test binary's server must survive it.
TEST(XtestSupport, ServerOutlivesAForkedChildThatExits)
{
    std::string err;
    std::string name = server_display(&err);
    ASSERT_FALSE(name.empty()) << err;
    pid_t pid = fork();
    // exit runs the inherited stop_servers, which leaves the server alone because the child's pid
    // is not its owner.
    if (pid == 0)
        std::exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Connecting after the child ended shows the server is still running.
    Display* d = XOpenDisplay(name.c_str());
    ASSERT_NE(d, nullptr);
    XCloseDisplay(d);
}
