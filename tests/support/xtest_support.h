// Test harness for X programs: a private Xvfb per test binary, a toolkit
// shell on it, bounded event pumping and pixel read-back.
// Include <gtest/gtest.h> before this header: Xlib defines macros such as
// None and Bool that clash with GoogleTest names.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace vexa::xtest {

// Starts (once per process) an Xvfb on a free display and returns its name,
// such as ":12". The server is killed when the process exits. Returns an
// empty string and fills *error when the server cannot be started.
std::string server_display(std::string* error = nullptr);

// A second Xvfb (started once per process, on first use) as it comes: the
// font path it was built with, where the system's installed fonts are.
std::string stock_server_display(std::string* error = nullptr);

// A toolkit application on the test server: context, display and a
// top-level application shell (not realized).
struct App {
    XtAppContext context = nullptr;
    Display* display = nullptr;
    Widget shell = nullptr;
};

// Opens the display through the toolkit and creates the shell. `fallback`
// is an optional NULL-terminated list of resource lines. Returns false and
// fills *error on failure. Call at most once per App.
bool open_app(App* app, const char* app_class, String* fallback = nullptr, std::string* error = nullptr);

// Closes the display and destroys the context.
void close_app(App* app);

// Handles X events and due timers until the server has nothing more to
// deliver, at most `max_ms` milliseconds. Returns true when it became idle.
bool pump(XtAppContext context, int max_ms = 2000);

// Pixel values read back from a window (XGetImage in ZPixmap format).
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned long> data; // row-major
    unsigned long at(int x, int y) const { return data[size_t(y) * size_t(width) + size_t(x)]; }
};

// Reads the rectangle (x, y, width, height) of `window`; an empty result
// when the window cannot be read.
Pixels read_pixels(Display* display, Window window, int x, int y, unsigned width, unsigned height);

// Looks up a named colour's pixel in the default colormap; 0 when unknown.
unsigned long named_pixel(Display* display, const char* name);

// Writes pixels read from a TrueColor window (0xRRGGBB) as a PNG file, for
// a person to look at. Returns false when the file cannot be written.
bool write_png(const Pixels& pixels, const std::string& path);

} // namespace vexa::xtest
