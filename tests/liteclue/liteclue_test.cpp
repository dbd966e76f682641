// The tooltip widget on a private X server: real pointer motion (warps and
// XTest buttons), the help read back from the server (map state, geometry,
// pixels).
#include <gtest/gtest.h>

#include "xtest_support.h"

#include "LiteClue.h"

#include <X11/Composite.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/extensions/XTest.h>

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using vexa::xtest::App;

// Milliseconds on the monotonic clock, so the deadlines in wait_until and in the dispatch test are
// not moved by changes to the wall clock. Only the difference between two calls means anything.
long now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Position and size as the server reports them through XGetWindowAttributes. The tests compare x
// and y with root coordinates taken from corner.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// Collects the Xt warnings that record_warning receives once the Callbacks test makes it the
// application's warning handler. That test clears it just before the call it checks.
std::vector<std::string> g_warnings;
void record_warning(String message) { g_warnings.emplace_back(message); }

// Records every crossing callback and lets a pre-post callback act.
struct Recorder {
    std::vector<int> reasons;
    std::vector<int> event_types;
    std::vector<Widget> widgets;
    // crossing_proc sets it to 1 and other_proc to 2. After both have been registered for one
    // reason, its value shows which procedure the later XcgLiteClueAddCallback left in place.
    int which = 0; // tags the procedure that was called
    // pre-post behaviour
    bool veto = false;
    bool modify = false;
    char *override_text = nullptr;
    Position move_x = 0, move_y = 0;
    // what the pre-post callback saw
    Boolean seen_doit = False, seen_modified = True;
    // Like seen_modified (True), this starts at a value the veto test does not expect: a non-null
    // pointer. Those expectations can only pass if pre_post_proc wrote over them.
    char *seen_override = reinterpret_cast<char *>(1);
    Position seen_x = 0, seen_y = 0;
};

// Appends one entry per call to each log: the reason, the event type (-1 when the struct carries
// no event) and the widget. Tests can count the calls and check their order.
void crossing_proc(Widget w, XtPointer closure, XtPointer call_data)
{
    auto *r = static_cast<Recorder *>(closure);
    auto *data = static_cast<XgcAnyCallbackStruct *>(call_data);
    r->reasons.push_back(data->reason);
    r->event_types.push_back(data->event ? data->event->type : -1);
    r->widgets.push_back(w);
    r->which = 1;
}

void other_proc(Widget, XtPointer closure, XtPointer) { static_cast<Recorder *>(closure)->which = 2; }

// Copies every field through its pointer before changing any of them, so the Recorder keeps what
// the tooltip offered. It then writes back only what veto and modify ask for.
void pre_post_proc(Widget w, XtPointer closure, XtPointer call_data)
{
    auto *r = static_cast<Recorder *>(closure);
    auto *data = static_cast<XgcLiteClueprePostCallbackStruct *>(call_data);
    r->reasons.push_back(data->reason);
    r->widgets.push_back(w);
    r->seen_doit = *data->doit;
    r->seen_modified = *data->modified;
    r->seen_override = *data->override_text;
    r->seen_x = *data->popup_x_loc;
    r->seen_y = *data->popup_y_loc;
    // Clearing doit is the veto. PrePostCallbackVetoes expects no help to come up after this.
    if (r->veto)
        *data->doit = False;
    // All four values are written together. With override_text null and modified set, the widget's
    // own text is shown, as the second case of PrePostCallbackMovesAndReplacesTheText expects.
    if (r->modify) {
        *data->modified = True;
        *data->override_text = r->override_text;
        *data->popup_x_loc = r->move_x;
        *data->popup_y_loc = r->move_y;
    }
}

// The sanitizer build of these tests runs them under another suite name.
#ifndef LITECLUE_SUITE
#define LITECLUE_SUITE LiteClue
#endif

// Resources reach the widget under its class name.
String fallback_resources[] = {
    const_cast<String>("LiteClueTest*XcgLiteClue.fontSet: -misc-fixed-medium-r-normal--13-*"), nullptr};

// Each test gets a fresh application on the private server: a 400x300 box holding two 100x40
// watched widgets, and a tooltip with a kWait wait and a 2000 ms quick-repeat period. TearDown
// moves the pointer away again and closes the application.
class LITECLUE_SUITE : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(vexa::xtest::open_app(&app_, "LiteClueTest", fallback_resources, &error)) << error;
        dpy_ = app_.display;
        root_ = DefaultRootWindow(dpy_);
        // This is done before the shell is realized, so mapping the windows cannot find the
        // pointer inside one and send an early EnterNotify that would start a timer.
        warp(900, 700); // away from every window
        box_ = XtVaCreateManagedWidget("box", compositeWidgetClass, app_.shell, XtNwidth, 400, XtNheight, 300, nullptr);
        w1_ = make_watched("w1", 10, 10);
        w2_ = make_watched("w2", 150, 10);
        // Within the 2000 ms quick-repeat period a following help shows at once. Tests that need a
        // full wait again set XgcNcancelWaitPeriod to 0.
        clue_ = XtVaCreatePopupShell("clue", xcgLiteClueWidgetClass, app_.shell, XgcNwaitPeriod, kWait,
                                     XgcNcancelWaitPeriod, 2000, nullptr);
        XtRealizeWidget(app_.shell);
        // Pumping lets the windows get mapped and XtWindow return real windows before any test
        // translates coordinates or reads attributes.
        vexa::xtest::pump(app_.context);
        // Reading the font set back lets text_width and font_height measure with the font the
        // widget actually uses.
        XtVaGetValues(clue_, XtNfontSet, &fontset_, nullptr);
        ASSERT_NE(fontset_, nullptr);
    }

    void TearDown() override
    {
        warp(900, 700);
        vexa::xtest::close_app(&app_);
    }

    // A border width of 0 makes the window's origin the widget's own corner. That way corner's
    // offset of 40, the height set here, lands exactly on the bottom edge.
    Widget make_watched(const char *name, int x, int y)
    {
        return XtVaCreateManagedWidget(name, widgetClass, box_, XtNx, x, XtNy, y, XtNwidth, 100, XtNheight, 40,
                                       XtNborderWidth, 0, nullptr);
    }

    void warp(int x, int y)
    {
        // The warp is absolute to the root window. XSync makes sure the server has moved the
        // pointer and queued the resulting crossings before the caller goes on.
        XWarpPointer(dpy_, None, root_, 0, 0, 0, 0, x, y);
        XSync(dpy_, False);
    }

    // Points into the middle of a widget.
    void enter(Widget w)
    {
        Window child;
        int x = 0, y = 0;
        // The point (20, 20) lies inside every 100x40 watched widget. Translating it from the
        // widget's own window follows wherever the box was placed on the screen.
        XTranslateCoordinates(dpy_, XtWindow(w), root_, 20, 20, &x, &y, &child);
        warp(x, y);
    }

    void click()
    {
        // A press and release of button 1 through XTest, with no delay (CurrentTime).
        XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
        XSync(dpy_, False);
    }

    // Handles the X events already sent, and no timer: what the toolkit
    // does before a timer can expire.
    void drain_x_events()
    {
        XSync(dpy_, False);
        // Only X events are taken here. Pending timers stay untouched, so a test can act between
        // the crossings and the moment a timer would expire. The loop ends when no X event is
        // queued.
        while (XtAppPending(app_.context) & XtIMXEvent)
            XtAppProcessEvent(app_.context, XtIMXEvent);
    }

    // Each round syncs, processes every pending input (timers included), then checks done. It
    // returns false once max_ms has passed without done holding. The 2 ms sleep keeps it from
    // spinning, so a 600 ms limit gives at most about 300 rounds.
    bool wait_until(const std::function<bool()> &done, int max_ms)
    {
        const long deadline = now_ms() + max_ms;
        for (;;) {
            XSync(dpy_, False);
            while (XtAppPending(app_.context))
                XtAppProcessEvent(app_.context, XtIMAll);
            if (done())
                return true;
            if (now_ms() >= deadline)
                return false;
            usleep(2000);
        }
    }

    bool help_is_up() { return is_up(clue_); }
    bool is_up(Widget clue)
    {
        // XtWindow is 0 for a widget that was never realized, which counts as down. IsViewable
        // needs the window and all of its ancestors to be mapped.
        Window w = XtWindow(clue);
        if (w == 0)
            return false;
        XWindowAttributes a;
        return XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable;
    }

    bool comes_up()
    {
        // 3000 ms is twenty times kWait, which leaves ample margin on a slow server.
        return wait_until([this] { return help_is_up(); }, 3000);
    }
    // Waits well past every delay and tells whether the help stayed down.
    bool stays_down()
    {
        // With kWait at 150 this watches for 600 ms while running every timer. It returns true
        // only if the help never became viewable during that time.
        return !wait_until([this] { return help_is_up(); }, 4 * kWait);
    }
    bool goes_down()
    {
        return wait_until([this] { return !help_is_up(); }, 3000);
    }

    Geometry help_geometry()
    {
        XWindowAttributes a;
        XGetWindowAttributes(dpy_, XtWindow(clue_), &a);
        return {a.x, a.y, a.width, a.height};
    }

    // Root coordinates of a widget's bottom-left corner, from the server.
    void corner(Widget w, int *x, int *y)
    {
        Window child;
        // The offset 40 is the height make_watched gives, so this corner is right only for widgets
        // made there.
        XTranslateCoordinates(dpy_, XtWindow(w), root_, 0, 40, x, y, &child);
    }

    int text_width(const char *text)
    {
        XRectangle ink, logical;
        XmbTextExtents(fontset_, text, static_cast<int>(std::strlen(text)), &ink, &logical);
        // The logical width is the text's advance. The tests expect a help width of this plus 4.
        return logical.width;
    }

    int font_height()
    {
        XRectangle ink, logical;
        // The logical height of a single character. The tests expect a help height of this plus 4,
        // even for an empty text.
        XmbTextExtents(fontset_, "1", 1, &ink, &logical);
        return logical.height;
    }

    // Pixels of the help other than its background.
    int inked_pixels()
    {
        // The help must be realized and up, since the whole window is read back. Every pixel that
        // differs from the widget's background resource counts as ink.
        const Geometry g = help_geometry();
        const auto pixels =
            vexa::xtest::read_pixels(dpy_, XtWindow(clue_), 0, 0, unsigned(g.width), unsigned(g.height));
        Pixel background = 0;
        XtVaGetValues(clue_, XtNbackground, &background, nullptr);
        int n = 0;
        for (unsigned long p : pixels.data)
            n += p != background;
        return n;
    }

    // A short wait keeps the tests quick. stays_down and the Sensitivity test scale their waiting
    // from it.
    static constexpr int kWait = 150;
    App app_;
    Display *dpy_ = nullptr;
    Window root_ = 0;
    Widget box_ = nullptr, w1_ = nullptr, w2_ = nullptr, clue_ = nullptr;
    XFontSet fontset_ = nullptr;
};

TEST_F(LITECLUE_SUITE, RestingPopsUpBelowTheWidgetSizedToTheText)
{
    XcgLiteClueAddWidget(clue_, w1_, "Compare the files", 0, 0);
    enter(w1_);
    ASSERT_TRUE(comes_up());
    int cx = 0, cy = 0;
    corner(w1_, &cx, &cy);
    const Geometry g = help_geometry();
    // The help sits 4 pixels right of and below the widget's bottom-left corner. A corner at (30,
    // 60), for example, puts it at (34, 64).
    EXPECT_EQ(g.x, cx + 4);
    EXPECT_EQ(g.y, cy + 4);
    EXPECT_EQ(g.width, text_width("Compare the files") + 4);
    // 13 is the height of the font named in fallback_resources, so this shows the resource reached
    // the widget.
    EXPECT_EQ(font_height(), 13); // the resource's font, not the default
    EXPECT_EQ(g.height, font_height() + 4);
    EXPECT_GT(inked_pixels(), 0);

    warp(900, 700); // leaving pops it down
    EXPECT_TRUE(goes_down());
}

TEST_F(LITECLUE_SUITE, LeavingBeforeTheWaitShowsNothing)
{
    XcgLiteClueAddWidget(clue_, w1_, "help", 0, 0);
    enter(w1_);
    warp(900, 700);
    // Both crossings are handled while no timer runs, so the leave is seen before the wait could
    // expire.
    drain_x_events(); // enter and leave both handled before any timer
    EXPECT_TRUE(stays_down());
}

TEST_F(LITECLUE_SUITE, ButtonPressPopsDownAndCancelsTheTimer)
{
    XcgLiteClueAddWidget(clue_, w1_, "help", 0, 0);
    enter(w1_);
    ASSERT_TRUE(comes_up());
    click();
    EXPECT_TRUE(goes_down());

    // Pressed before the wait ran out: no help. Leave and re-enter after
    // the quick-repeat period so that a timer of the full wait is pending.
    XtVaSetValues(clue_, XgcNcancelWaitPeriod, 0, nullptr);
    warp(900, 700);
    drain_x_events();
    // The 5 ms pause lets the zero-length quick-repeat period lapse before the pointer re-enters.
    usleep(5000);
    enter(w1_);
    click();
    // Draining handles the press before the wait expires. stays_down then proves the timer was
    // cancelled and not merely delayed.
    drain_x_events();
    EXPECT_TRUE(stays_down());
}

TEST_F(LITECLUE_SUITE, NextHelpWithinCancelWaitPeriodShowsAtOnce)
{
    XcgLiteClueAddWidget(clue_, w1_, "first", 0, 0);
    XcgLiteClueAddWidget(clue_, w2_, "second", 0, 0);
    enter(w1_);
    ASSERT_TRUE(comes_up());
    // A wait that no test outlasts: only the quick repeat can show w2's help.
    XtVaSetValues(clue_, XgcNwaitPeriod, 600000, nullptr);
    enter(w2_);
    ASSERT_TRUE(comes_up());
    int cx = 0, cy = 0;
    corner(w2_, &cx, &cy);
    EXPECT_EQ(help_geometry().x, cx + 4);
    EXPECT_EQ(help_geometry().width, text_width("second") + 4);
}

TEST_F(LITECLUE_SUITE, ClampedAtTheScreensRightEdge)
{
    const int screen_width = WidthOfScreen(XtScreen(clue_));
    const char *text = "a help text too long to fit";
    // Asked to start 30 pixels from the right edge, the help is pulled left. For a screen 1024
    // wide and a help 150 wide, x becomes 1024 - 150 - 4 = 870, while y keeps its +4, giving 104.
    XcgLiteCluePopup(clue_, Position(screen_width - 30), 100, text, 0);
    ASSERT_TRUE(comes_up());
    const Geometry g = help_geometry();
    EXPECT_EQ(g.width, text_width(text) + 4);
    EXPECT_EQ(g.x, screen_width - g.width - 4);
    EXPECT_EQ(g.y, 104);

    XcgLiteCluePopup(clue_, -50, 10, "left", 0);
    ASSERT_TRUE(comes_up());
    // A negative x is clamped to 1 at the left edge.
    EXPECT_EQ(help_geometry().x, 1);
    EXPECT_EQ(help_geometry().width, text_width("left") + 4);

    // A size cuts the text; one past its end does not read beyond it.
    XcgLiteCluePopup(clue_, 100, 100, "leftover", 4);
    ASSERT_TRUE(comes_up());
    EXPECT_EQ(help_geometry().width, text_width("left") + 4);
    XcgLiteCluePopup(clue_, 100, 100, "left", 400);
    ASSERT_TRUE(comes_up());
    EXPECT_EQ(help_geometry().width, text_width("left") + 4);

    XcgLiteCluePopdown(clue_);
    EXPECT_TRUE(goes_down());
}

TEST_F(LITECLUE_SUITE, ForegroundResourceColoursTheText)
{
    // Setting the foreground after creation must still reach the drawing of the next popup.
    const Pixel red = vexa::xtest::named_pixel(dpy_, "red");
    XtVaSetValues(clue_, XtNforeground, red, nullptr);
    XcgLiteCluePopup(clue_, 100, 100, "coloured", 0);
    ASSERT_TRUE(comes_up());
    const Geometry g = help_geometry();
    const auto pixels = vexa::xtest::read_pixels(dpy_, XtWindow(clue_), 0, 0, unsigned(g.width), unsigned(g.height));
    int reds = 0;
    for (unsigned long p : pixels.data)
        reds += p == red;
    EXPECT_GT(reds, 0);
    // The red pixels equal all the inked pixels, so the text is drawn in the foreground colour and
    // nothing else is drawn.
    EXPECT_EQ(reds, inked_pixels());
}

TEST_F(LITECLUE_SUITE, WithoutAFontSetFallsBackToFixed)
{
    // An explicitly null font set on a second tooltip. The test checks only that the widget
    // substitutes a non-null one that can still show help. The widget is destroyed at the end, so
    // the fixture's tooltip is unaffected.
    Widget clue = XtVaCreatePopupShell("bare", xcgLiteClueWidgetClass, app_.shell, XtNfontSet, nullptr, XgcNwaitPeriod,
                                       kWait, nullptr);
    XFontSet fontset = nullptr;
    XtVaGetValues(clue, XtNfontSet, &fontset, nullptr);
    ASSERT_NE(fontset, nullptr);
    XcgLiteClueAddWidget(clue, w1_, "fallback", 0, 0);
    enter(w1_);
    EXPECT_TRUE(wait_until([&] { return is_up(clue); }, 3000));
    XtDestroyWidget(clue);
}

TEST_F(LITECLUE_SUITE, PrePostCallbackVetoes)
{
    Recorder r;
    r.veto = true;
    XcgLiteClueAddWidget(clue_, w1_, "help", 0, 0);
    XcgLiteClueAddCallback(clue_, w1_, XgcNprePostCallback, pre_post_proc, &r);
    enter(w1_);
    EXPECT_TRUE(stays_down());
    // The pre-post callback is called exactly once for the one entry, even though the veto keeps
    // the help down.
    ASSERT_EQ(r.reasons.size(), 1u);
    EXPECT_EQ(r.reasons[0], XgcLiteClueprePostReason);
    EXPECT_EQ(r.widgets[0], w1_);
    EXPECT_TRUE(r.seen_doit);
    EXPECT_FALSE(r.seen_modified);
    EXPECT_EQ(r.seen_override, nullptr);
    int cx = 0, cy = 0;
    corner(w1_, &cx, &cy);
    // The callback sees the bare corner, without the 4-pixel offset. The offset is added after the
    // callback, as the expected 304 and 404 in the next test show.
    EXPECT_EQ(r.seen_x, cx);
    EXPECT_EQ(r.seen_y, cy);
}

TEST_F(LITECLUE_SUITE, PrePostCallbackMovesAndReplacesTheText)
{
    const struct {
        const char *override_text;
        const char *shown;
    } cases[] = {{"another text", "another text"}, {nullptr, "own help"}};
    // At the end of each case the quick-repeat period is set to 0, so the next case's help again
    // comes only after the full wait.
    for (const auto &c : cases) {
        Recorder r;
        r.modify = true;
        r.override_text = const_cast<char *>(c.override_text);
        r.move_x = 300;
        r.move_y = 400;
        // Re-adding w1 keeps one set of handlers (see AddWidgetKeepsOrReplacesTheText). Re-adding
        // the callback replaces the one tied to the previous case's Recorder.
        XcgLiteClueAddWidget(clue_, w1_, "own help", 0, 0);
        XcgLiteClueAddCallback(clue_, w1_, XgcNprePostCallback, pre_post_proc, &r);
        enter(w1_);
        ASSERT_TRUE(comes_up());
        const Geometry g = help_geometry();
        // The moved position 300, 400 plus the 4-pixel offset.
        EXPECT_EQ(g.x, 304);
        EXPECT_EQ(g.y, 404);
        EXPECT_EQ(g.width, text_width(c.shown) + 4);
        // XcgLiteClueGetHelpString hands back a copy that the caller releases with free.
        char *kept = XcgLiteClueGetHelpString(clue_, w1_);
        EXPECT_STREQ(kept, "own help"); // the override does not replace it
        free(kept);
        warp(900, 700);
        ASSERT_TRUE(goes_down());
        XtVaSetValues(clue_, XgcNcancelWaitPeriod, 0, nullptr);
    }
}

TEST_F(LITECLUE_SUITE, GrabCrossingsStartNoTimer)
{
    XcgLiteClueAddWidget(clue_, w1_, "one", 0, 0);
    XcgLiteClueAddWidget(clue_, w2_, "two", 0, 0);
    enter(w1_);
    ASSERT_TRUE(comes_up());
    // The grab sends w1 a LeaveNotify and w2 an EnterNotify, mode NotifyGrab;
    // the ungrab the reverse, mode NotifyUngrab. Within the quick-repeat
    // period a counted crossing would show a help at once.
    ASSERT_EQ(XGrabPointer(dpy_, XtWindow(w2_), False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
              GrabSuccess);
    // Only X events are handled, so any timer a grab crossing had started stays pending until
    // stays_down runs it.
    drain_x_events();
    EXPECT_FALSE(help_is_up());
    XUngrabPointer(dpy_, CurrentTime);
    // The grab came well within the 2000 ms quick-repeat period after the first help. Any crossing
    // counted here would have shown a help, so staying down means the grab and ungrab crossings
    // were ignored.
    EXPECT_TRUE(stays_down());
}

TEST_F(LITECLUE_SUITE, Sensitivity)
{
    // With no widget given, the query reports the first watched widget's flag. With nothing
    // watched, it reports False.
    EXPECT_FALSE(XcgLiteClueGetSensitive(clue_, nullptr)); // nothing watched
    XcgLiteClueAddWidget(clue_, w1_, "one", 0, 0);
    XcgLiteClueAddWidget(clue_, w2_, "two", 0, 0);
    EXPECT_TRUE(XcgLiteClueGetSensitive(clue_, w1_));

    // A null widget applies the flag to every watched widget, so both w1 and w2 read False
    // afterwards.
    XcgLiteClueSetSensitive(clue_, nullptr, False);
    EXPECT_FALSE(XcgLiteClueGetSensitive(clue_, nullptr));
    EXPECT_FALSE(XcgLiteClueGetSensitive(clue_, w2_));
    enter(w1_);
    EXPECT_TRUE(stays_down());

    XcgLiteClueSetSensitive(clue_, w1_, True);
    EXPECT_TRUE(XcgLiteClueGetSensitive(clue_, nullptr)); // the first one's flag
    EXPECT_TRUE(XcgLiteClueGetSensitive(clue_, w1_));
    EXPECT_FALSE(XcgLiteClueGetSensitive(clue_, w2_));
    EXPECT_FALSE(XcgLiteClueGetSensitive(clue_, box_)); // not watched
    // A widget that is not watched is left alone, and box_ stays unknown to the tooltip.
    XcgLiteClueSetSensitive(clue_, box_, True);         // ignored
    enter(w2_);
    EXPECT_TRUE(stays_down());
    enter(w1_);
    EXPECT_TRUE(comes_up());

    // Made insensitive while the help is up: leaving no longer pops it down.
    XcgLiteClueSetSensitive(clue_, w1_, False);
    warp(900, 700);
    // The help stays up through 600 ms of processing, so wait_until returns false.
    EXPECT_FALSE(wait_until([this] { return !help_is_up(); }, 4 * kWait));
}

TEST_F(LITECLUE_SUITE, DispatchEventServesInsensitiveWidgets)
{
    XEvent key{};
    key.type = KeyPress;
    testing::internal::CaptureStderr();
    // A key event returns False before any class check: nothing reaches stderr, even for the
    // shell.
    EXPECT_FALSE(XcgLiteClueDispatchEvent(clue_, &key));
    EXPECT_FALSE(XcgLiteClueDispatchEvent(app_.shell, &key)); // no class check for these
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    XcgLiteClueAddWidget(clue_, w1_, "one", 0, 0);
    XcgLiteClueAddWidget(clue_, w2_, "two", 0, 0);
    XtSetSensitive(w1_, False); // the toolkit now keeps crossings from w1's handlers

    enter(w1_);
    EXPECT_TRUE(stays_down());
    warp(900, 700);
    drain_x_events();

    // The application's loop hands each event to the tooltip first.
    int used_enter = 0, used_other = 0;
    enter(w1_);
    const long deadline = now_ms() + 3000;
    while (!help_is_up() && now_ms() < deadline) {
        XSync(dpy_, False);
        while (XtAppPending(app_.context) & XtIMXEvent) {
            XEvent event;
            XtAppNextEvent(app_.context, &event);
            if (XcgLiteClueDispatchEvent(clue_, &event))
                (event.type == EnterNotify ? used_enter : used_other)++;
            XtDispatchEvent(&event);
        }
        // Timers are run separately here, so the wait started by the tooltip's EnterNotify can
        // expire while X events are dispatched by hand.
        if (XtAppPending(app_.context) & XtIMTimer)
            XtAppProcessEvent(app_.context, XtIMTimer);
        usleep(2000);
    }
    EXPECT_TRUE(help_is_up());
    // Exactly one event is used, the entry into insensitive w1. No other event is consumed.
    EXPECT_EQ(used_enter, 1);
    EXPECT_EQ(used_other, 0);

    // A sensitive watched widget's crossings are the toolkit's to dispatch.
    XEvent crossing{};
    crossing.type = EnterNotify;
    crossing.xcrossing.window = XtWindow(w2_);
    crossing.xcrossing.mode = NotifyNormal;
    EXPECT_FALSE(XcgLiteClueDispatchEvent(clue_, &crossing));
}

TEST_F(LITECLUE_SUITE, AddWidgetKeepsOrReplacesTheText)
{
    const struct {
        const char *text;
        int size;
        const char *kept;
    } cases[] = {
        {"first help", 0, "first help"},
        {nullptr, 0, "first help"},
        {"second", 0, "second"},
        {"abcdef", 3, "abc"},
        {"ab", 50, "ab"},
        {"", 0, ""},
        {"whole", -4, "whole"},
    };
    // The cases run in order on the same widget, so each row sees the text the row before left
    // behind. The null row, for instance, keeps "first help" from the first.
    for (const auto &c : cases) {
        XcgLiteClueAddWidget(clue_, w1_, c.text, c.size, 0);
        char *text = XcgLiteClueGetHelpString(clue_, w1_);
        EXPECT_STREQ(text, c.kept) << (c.text ? c.text : "(null)") << " " << c.size;
        free(text);
    }
    EXPECT_EQ(XcgLiteClueGetHelpString(clue_, w2_), nullptr);     // not watched
    EXPECT_EQ(XcgLiteClueGetHelpString(clue_, nullptr), nullptr); // no widget
    XcgLiteClueAddWidget(clue_, w2_, nullptr, 0, 0);
    // A widget watched with a null text reports null, not an empty string.
    EXPECT_EQ(XcgLiteClueGetHelpString(clue_, w2_), nullptr); // watched without text

    // Adding again put no second pair of handlers on w1: one call per enter.
    Recorder r;
    XcgLiteClueAddCallback(clue_, w1_, XgcNenterNotifyCallback, crossing_proc, &r);
    enter(w1_);
    drain_x_events();
    // Seven additions of w1 still produce only one call per entry.
    EXPECT_EQ(r.reasons.size(), 1u);
}

TEST_F(LITECLUE_SUITE, Callbacks)
{
    Recorder r;
    XcgLiteClueAddWidget(clue_, w1_, "one", 0, 0);
    // The callback is registered for w2, which is not watched, so nothing happens and crossing w2
    // later adds no record.
    XcgLiteClueAddCallback(clue_, w2_, XgcNenterNotifyCallback, crossing_proc, &r); // w2 not watched: no-op
    XcgLiteClueAddCallback(clue_, w1_, XgcNenterNotifyCallback, other_proc, &r);
    XcgLiteClueAddCallback(clue_, w1_, XgcNenterNotifyCallback, crossing_proc, &r); // replaces
    XcgLiteClueAddCallback(clue_, w1_, XgcNleaveNotifyCallback, crossing_proc, &r);

    XtAppSetWarningHandler(app_.context, record_warning);
    g_warnings.clear();
    // A name that is not one of the supported callback names only raises this Xt warning.
    XcgLiteClueAddCallback(clue_, w1_, "EnterNotifyCallback", other_proc, &r);
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_EQ(g_warnings[0], "XcgLiteClueAddCallback: callback not supported\n");

    // Insensitivity stops the help but not the crossing callbacks. The two records below come from
    // w1 while it is insensitive.
    XcgLiteClueSetSensitive(clue_, w1_, False); // enter callbacks come all the same
    enter(w1_);
    warp(900, 700);
    enter(w2_);
    drain_x_events();
    EXPECT_EQ(r.which, 1);
    // Entering and leaving w1 give two records. Entering w2 adds none, since w2 was never watched.
    ASSERT_EQ(r.reasons.size(), 2u);
    EXPECT_EQ(r.reasons[0], XgcLiteClueEnterNotifyReason);
    EXPECT_EQ(r.event_types[0], EnterNotify);
    EXPECT_EQ(r.reasons[1], XgcLiteClueLeaveNotifyReason);
    EXPECT_EQ(r.event_types[1], LeaveNotify);
    EXPECT_EQ(r.widgets[0], w1_);
}

TEST_F(LITECLUE_SUITE, EmptyHelpIsFourPixelsWideWithNothingDrawn)
{
    XcgLiteClueAddWidget(clue_, w1_, nullptr, 0, 0);
    enter(w1_);
    ASSERT_TRUE(comes_up());
    const Geometry g = help_geometry();
    // With no text the help is just the 4 extra pixels wide, still one font height plus 4 tall,
    // and nothing is drawn in it.
    EXPECT_EQ(g.width, 4);
    EXPECT_EQ(g.height, font_height() + 4);
    EXPECT_EQ(inked_pixels(), 0);
}

TEST_F(LITECLUE_SUITE, TextIsRedrawnOnExpose)
{
    XcgLiteCluePopup(clue_, 100, 100, "redrawn help", 0);
    ASSERT_TRUE(comes_up());
    vexa::xtest::pump(app_.context);
    const int inked = inked_pixels();
    ASSERT_GT(inked, 0);

    // Cover the help with a window of our own, then uncover it.
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(dpy_, DefaultScreen(dpy_));
    const Geometry g = help_geometry();
    // The cover is override-redirect with a 5-pixel margin, so it is mapped without a window
    // manager and hides the whole help. Destroying it exposes the help again.
    Window cover =
        XCreateWindow(dpy_, root_, g.x - 5, g.y - 5, unsigned(g.width + 10), unsigned(g.height + 10), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(dpy_, cover);
    XSync(dpy_, False);
    XDestroyWindow(dpy_, cover);
    vexa::xtest::pump(app_.context);
    // After the Expose is handled, the same count of inked pixels means the whole text was drawn
    // again.
    EXPECT_EQ(inked_pixels(), inked);
}

TEST_F(LITECLUE_SUITE, WrongClassGivesTheMessageAndNoEffect)
{
    Widget shell = app_.shell;
    Recorder r;
    const struct {
        const char *name;
        std::function<void()> call;
    } cases[] = {
        {"XcgLiteClueAddWidget", [&] { XcgLiteClueAddWidget(shell, w1_, "x", 0, 0); }},
        {"XcgLiteClueAddCallback", [&] { XcgLiteClueAddCallback(shell, w1_, XgcNprePostCallback, pre_post_proc, &r); }},
        {"XcgLiteClueGetHelpString", [&] { EXPECT_EQ(XcgLiteClueGetHelpString(shell, w1_), nullptr); }},
        {"XcgLiteCluePopup", [&] { XcgLiteCluePopup(shell, 1, 1, "x", 0); }},
        {"XcgLiteCluePopdown", [&] { XcgLiteCluePopdown(shell); }},
        {"XcgLiteClueDeleteWidget", [&] { XcgLiteClueDeleteWidget(shell, w1_); }},
        {"XcgLiteClueSetSensitive", [&] { XcgLiteClueSetSensitive(shell, w1_, True); }},
        {"XcgLiteClueGetSensitive", [&] { EXPECT_FALSE(XcgLiteClueGetSensitive(shell, w1_)); }},
        {"XcgLiteClueDispatchEvent",
         [&] {
             XEvent e{};
             e.type = EnterNotify;
             EXPECT_FALSE(XcgLiteClueDispatchEvent(shell, &e));
         }},
    };
    // Each public entry point prints its own message when passed a widget of another class. The
    // dispatch case uses EnterNotify because a key event returns before the check.
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        c.call();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("Wrong class of widget passed to ") + c.name + "\n");
    }
    // None of the calls had an effect: w1 is not watched and no help comes up.
    EXPECT_EQ(XcgLiteClueGetHelpString(clue_, w1_), nullptr);
    enter(w1_);
    EXPECT_TRUE(stays_down());
}

TEST_F(LITECLUE_SUITE, DeletedOrDestroyedWidgetsAreForgotten)
{
    Widget w3 = make_watched("w3", 10, 100);
    XcgLiteClueAddWidget(clue_, w1_, "one", 0, 0);
    XcgLiteClueAddWidget(clue_, w2_, "two", 0, 0);
    XcgLiteClueAddWidget(clue_, w3, "three", 0, 0);

    // Deleted with its timer pending: no help, no more handlers.
    enter(w1_);
    // Draining lets w1's enter handler run, so its timer is pending when the widget is deleted.
    drain_x_events();
    XcgLiteClueDeleteWidget(clue_, w1_);
    EXPECT_TRUE(stays_down());
    EXPECT_EQ(XcgLiteClueGetHelpString(clue_, w1_), nullptr);
    warp(900, 700);
    enter(w1_);
    EXPECT_TRUE(stays_down());
    XcgLiteClueDeleteWidget(clue_, w1_); // unknown now: nothing happens

    // Destroyed with its timer pending, never deleted.
    enter(w2_);
    drain_x_events();
    // w2 is destroyed with its timer pending. The help stays down and w3's text remains.
    XtDestroyWidget(w2_);
    w2_ = nullptr;
    EXPECT_TRUE(stays_down());
    char *text = XcgLiteClueGetHelpString(clue_, w3);
    EXPECT_STREQ(text, "three");
    free(text);

    // The tooltip destroyed while w3's timer is pending, w3 still alive.
    enter(w3);
    drain_x_events();
    XtDestroyWidget(clue_);
    clue_ = nullptr;
    // Runs every timer for 600 ms after the tooltip is gone, so a timer still pending from w3's
    // entry would fire here. The later crossings on w3 are handled with no tooltip left.
    EXPECT_FALSE(wait_until([] { return false; }, 4 * kWait));
    warp(900, 700);
    enter(w3);
    drain_x_events();
}

// The graphical program exports the interface to the libraries it loads.
TEST_F(LITECLUE_SUITE, EveryListedSymbolIsExported)
{
    // The list is read word by word. Brace tokens are skipped and a trailing ';' is cut, so
    // "XcgLiteCluePopup;" is looked up as XcgLiteCluePopup.
    std::ifstream list(std::string(VEXA_SOURCE_DIR) + "/widgets/liteclue/LiteClueExports.list");
    ASSERT_TRUE(list.good());
    std::string word;
    // A null path gives a handle for the program and the libraries it has loaded. dlsym finds only
    // exported dynamic symbols through it.
    void *self = dlopen(nullptr, RTLD_NOW);
    while (list >> word) {
        if (word == "{" || word == "};")
            continue;
        const std::string name = word.substr(0, word.find(';'));
        EXPECT_NE(dlsym(self, name.c_str()), nullptr) << name;
    }
    dlclose(self);
}

} // namespace
