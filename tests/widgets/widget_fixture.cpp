/*
 * Collects toolkit warnings in one process-wide list, opens a single Motif application for the
 * whole test binary, and gives each test a fresh application shell holding a bulletin board. SetUp
 * copies the shared App into the fixture, creates the shell and form, and seeds table_ with a
 * "plain" rendition. add_rendition and use_font_set create renditions against app.shell, so they
 * only work between SetUp and TearDown. TearDown destroys the shell, pumps pending events and then
 * frees table_. The free helpers answer rendition callbacks, read int resources and fetch widget
 * text.
 */
#include "widget_fixture.h"

#include <Xm/BulletinB.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>

#include <clocale>

namespace vexa::widgets_test {

std::vector<std::string>& warnings()
{
    // A function-local static is built on first use, so the warning handlers and the tests all
    // reach the same vector.
    static std::vector<std::string> list;
    return list;
}

namespace {
// The message handler installed by shared_app: the default text is the format, falling back to the
// message name and then to an empty format; the type and class arguments are not used.
void keep_warning(String name, String, String, String def, String* params, Cardinal* nparams)
{
    char buf[1024];
    std::string fmt = def ? def : (name ? name : "");
    // Format with up to four parameters, as the toolkit would.
    String p[4] = {nullptr, nullptr, nullptr, nullptr};
    // At most four parameters are taken and the rest stay null; for example *nparams == 2 fills
    // p[0] and p[1] only.
    for (Cardinal i = 0; params && nparams && i < *nparams && i < 4; ++i)
        p[i] = params[i];
    // snprintf cuts anything past 1023 characters, so a very long warning is kept truncated.
    std::snprintf(buf, sizeof buf, fmt.c_str(), p[0], p[1], p[2], p[3]);
    warnings().push_back(buf);
}
// A null message is stored as an empty string, so every warning still adds one entry.
void keep_plain_warning(String message) { warnings().push_back(message ? message : ""); }
} // namespace

// One display for the whole test binary: Motif keeps per-display caches
// (default render tables, fonts) that must not outlive their display, and a
// new display may reuse an old one's address.
xtest::App& shared_app()
{
    static xtest::App app;
    // opened turns true only after a successful open, so a failed open is tried again by the next
    // test.
    static bool opened = false;
    if (!opened) {
        // The fallback resources give the default render table the "fixed" font; the array is
        // null-terminated.
        static String fallback[] = {(char*)"*renderTable: fixed", nullptr};
        std::string err;
        if (!xtest::open_app(&app, "RendTextTest", fallback, &err)) {
            // The test is marked failed and the unopened App is returned; SetUp's ASSERT_NE on
            // display then stops the test.
            ADD_FAILURE() << err;
            return app;
        }
        opened = true;
        // The handlers are installed once, only after the application context exists.
        XtAppSetWarningMsgHandler(app.context, keep_warning);
        XtAppSetWarningHandler(app.context, keep_plain_warning);
    }
    return app;
}

void XFixture::SetUp()
{
    // The whole App is assigned, so the shell set below belongs to this fixture's copy.
    app = shared_app();
    ASSERT_NE(app.display, nullptr);
    // Cleared here so a test sees only the warnings raised after its own SetUp.
    warnings().clear();
    // A shell of its own per test, realized by the test once its widgets exist.
    app.shell = XtVaAppCreateShell("test", "RendTextTest", applicationShellWidgetClass, app.display, XmNwidth, 800,
                                   XmNheight, 600, nullptr);
    form = XtVaCreateManagedWidget("form", xmBulletinBoardWidgetClass, app.shell, XmNmarginWidth, 0, XmNmarginHeight, 0,
                                   XmNwidth, 800, XmNheight, 600, nullptr);
    add_rendition("plain", "fixed");
}

void XFixture::TearDown()
{
    // The shell goes first and the pending events are handled before the render table is freed.
    if (app.shell)
        XtDestroyWidget(app.shell);
    app.shell = nullptr;
    form = nullptr;
    if (app.context)
        xtest::pump(app.context);
    if (table_)
        XmRenderTableFree(table_);
    table_ = nullptr;
}

XmRenderTable XFixture::table() { return table_; }

// Sends the font name, font type, immediate load, underline and strikethrough always, and the
// foreground only when fg is given. Six Args cover the largest case. XmMERGE_REPLACE makes a
// rendition whose tag already exists replace it: add_rendition("plain", ...) replaces the default.
void XFixture::add_rendition(const char* tag, const char* font, const char* fg, unsigned char underline,
                             unsigned char strike)
{
    Arg a[6];
    Cardinal n = 0;
    XtSetArg(a[n], XmNfontName, font);
    n++;
    XtSetArg(a[n], XmNfontType, XmFONT_IS_FONT);
    n++;
    XtSetArg(a[n], XmNloadModel, XmLOAD_IMMEDIATE);
    n++;
    if (fg) {
        XtSetArg(a[n], XmNrenditionForeground, pixel(fg));
        n++;
    }
    XtSetArg(a[n], XmNunderlineType, underline);
    n++;
    XtSetArg(a[n], XmNstrikethruType, strike);
    n++;
    // The rendition is created against the shell, so it depends on SetUp having run.
    XmRendition r = XmRenditionCreate(app.shell, (char*)tag, a, n);
    table_ = XmRenderTableAddRenditions(table_, &r, 1, XmMERGE_REPLACE);
    XmRenditionFree(r);
}

// Frees the old table and builds a new one from nothing, so every tag added before, not only
// "plain", is dropped.
void XFixture::use_font_set(const char* font)
{
    Arg a[3];
    XtSetArg(a[0], XmNfontName, font);
    XtSetArg(a[1], XmNfontType, XmFONT_IS_FONTSET);
    XtSetArg(a[2], XmNloadModel, XmLOAD_IMMEDIATE);
    XmRendition r = XmRenditionCreate(app.shell, const_cast<char*>("plain"), a, 3);
    XmRenderTableFree(table_);
    table_ = XmRenderTableAddRenditions(nullptr, &r, 1, XmMERGE_REPLACE);
    XmRenditionFree(r);
}

Widget XFixture::scrolled_window(Widget parent, const char* name, int width, int height)
{
    return XtVaCreateManagedWidget(name, xmScrolledWindowWidgetClass, parent, XmNscrollingPolicy, XmAPPLICATION_DEFINED,
                                   XmNvisualPolicy, XmVARIABLE, XmNscrollBarDisplayPolicy, XmSTATIC, XmNshadowThickness,
                                   0, XmNwidth, width, XmNheight, height, nullptr);
}

void XFixture::show()
{
    XtRealizeWidget(app.shell);
    pump();
}

void answer_tag(Widget, XtPointer client, XtPointer call)
{
    auto* log = static_cast<LineLog*>(client);
    auto* cb = static_cast<XmRendTextRenditionCallbackStruct*>(call);
    log->lines.push_back(cb->line);
    const char* tag = log->tag;
    for (auto& [line, t] : log->special)
        if (line == cb->line)
            tag = t;
    *cb->found = True;
    *cb->tag = const_cast<char*>(tag);
}

int int_resource(Widget w, const char* name)
{
    // -12345 is returned unchanged when XtVaGetValues writes nothing. The resource must be an
    // int-sized value.
    int v = -12345;
    XtVaGetValues(w, name, &v, nullptr);
    return v;
}

std::string text_of(Widget w)
{
    // The getter is chosen by widget class. A null result becomes an empty string; XtFree accepts
    // null.
    char* s = XmIsRendText(w) ? XmRendTextGetString(w) : XmTextGetString(w);
    std::string out = s ? s : "";
    XtFree(s);
    return out;
}

} // namespace vexa::widgets_test
