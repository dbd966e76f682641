// GoogleTest comes before the X headers: Xlib defines macros (None, Bool)
// that clash with its names.
#include <gtest/gtest.h>

#include "xtest_support.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>

using namespace vexa::xtest;

TEST(XtestSupport, ServerServesTheDeterministicFonts)
{
    std::string err;
    std::string name = server_display(&err);
    ASSERT_FALSE(name.empty()) << err;
    Display* d = XOpenDisplay(name.c_str());
    ASSERT_NE(d, nullptr);
    struct Case {
        const char* name;
        int width, ascent, descent;
    };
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
    unsigned long red = named_pixel(app.display, "red");
    unsigned long blue = named_pixel(app.display, "blue");
    ASSERT_NE(red, blue);
    Arg args[1];
    XtSetArg(args[0], XtNbackground, red);
    XtSetValues(app.shell, args, 1);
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
    XFillRectangle(app.display, w, gc, 10, 20, 5, 3);
    XFreeGC(app.display, gc);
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
        static void fire(XtPointer data, XtIntervalId*)
        {
            auto* a = static_cast<App*>(data);
            XClearArea(a->display, XtWindow(a->shell), 0, 0, 1, 1, True); // an expose each time
            XtAppAddTimeOut(a->context, 1, fire, data);
        }
    };
    XtRealizeWidget(app.shell);
    XtAppAddTimeOut(app.context, 1, Tick::fire, &app);
    pump(app.context, 300); // must return, idle or not
    close_app(&app);
}
