// The rendition text widget with a large text: setting it, scrolling through
// it (scroll-bar drags over the whole range and line-by-line steps), and one
// edit in the middle, each followed by the redraw it causes. Every line is
// asked for its rendition, as the text viewer does.
#include "xtest_support.h"

#include <Xm/RendText.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Process peak in kilobytes, as getrusage gives it on Linux. It is a high-water mark, so it never
// falls between calls.
long peak_kb()
{
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

const char* const kTags[] = {"plain", "blue"};

// Answers each line from a table, as a viewer answers from its blocks.
void answer(Widget, XtPointer, XtPointer call)
{
    // Tags alternate every seven lines: line values 0 to 6 get plain, 7 to 13 blue, and 15 gets
    // plain since 15 / 7 = 2. The tag points into kTags, static strings that outlive the call.
    auto* cb = static_cast<XmRendTextRenditionCallbackStruct*>(call);
    *cb->found = True;
    *cb->tag = const_cast<char*>(kTags[(cb->line / 7) % 2]);
}

XmRenderTable make_table(Widget w)
{
    // Starting from a null table, each XmRenderTableAddRenditions call returns the table with one
    // more rendition. The caller owns the result and frees it with XmRenderTableFree.
    XmRenderTable table = nullptr;
    for (const char* tag : kTags) {
        Arg a[4];
        Cardinal n = 0;
        XtSetArg(a[n], XmNfontName, "fixed");
        n++;
        XtSetArg(a[n], XmNfontType, XmFONT_IS_FONT);
        n++;
        XtSetArg(a[n], XmNloadModel, XmLOAD_IMMEDIATE);
        n++;
        // tag walks the same array, so comparing the pointer with kTags[1] picks the blue entry,
        // the only one given a foreground.
        if (tag == kTags[1]) {
            XtSetArg(a[n], XmNrenditionForeground, vexa::xtest::named_pixel(XtDisplay(w), "blue"));
            n++;
        }
        XmRendition r = XmRenditionCreate(w, const_cast<char*>(tag), a, n);
        table = XmRenderTableAddRenditions(table, &r, 1, XmMERGE_REPLACE);
        XmRenditionFree(r);
    }
    return table;
}

struct Times {
    // Times start at 1e9 seconds so that the first run's figures replace them under std::min;
    // later runs keep the best.
    double set = 1e9, drag = 1e9, step = 1e9, edit = 1e9;
    int drags = 0, steps = 0;
};

void run_case(vexa::xtest::App& app, const std::string& text, long lines, bool vertical, Times& best)
{
    Widget shell = XtVaAppCreateShell("bench", "RendTextBench", applicationShellWidgetClass, app.display, XmNwidth, 640,
                                      XmNheight, 480, nullptr);
    Widget sw =
        XtVaCreateManagedWidget("sw", xmScrolledWindowWidgetClass, shell, XmNscrollingPolicy, XmAPPLICATION_DEFINED,
                                XmNvisualPolicy, XmVARIABLE, XmNscrollBarDisplayPolicy, XmSTATIC, nullptr);
    XmRenderTable table = make_table(shell);
    XtCallbackRec cbs[] = {{answer, nullptr}, {nullptr, nullptr}};
    Arg a[8];
    Cardinal n = 0;
    XtSetArg(a[n], XmNeditMode, XmMULTI_LINE_EDIT);
    n++;
    XtSetArg(a[n], XmNrenderTable, table);
    n++;
    XtSetArg(a[n], XmNconfigureRenditionCallback, cbs);
    n++;
    XtSetArg(a[n], XmNcursorPositionVisible, False);
    n++;
    XtSetArg(a[n], XmNautoShowCursorPosition, False);
    n++;
    if (vertical) {
        XtSetArg(a[n], XmNlayoutDirection, XmTOP_TO_BOTTOM_RIGHT_TO_LEFT);
        n++;
    }
    Widget w = XtCreateManagedWidget("text", xmRendTextWidgetClass, sw, a, n);
    XtRealizeWidget(shell);
    // Pending realization work is handled before the clock starts, so it is not charged to setting
    // the text.
    vexa::xtest::pump(app.context);

    auto t = Clock::now();
    XmRendTextSetString(w, const_cast<char*>(text.c_str()));
    vexa::xtest::pump(app.context);
    best.set = std::min(best.set, since(t));
    int total = 0;
    XtVaGetValues(w, XmNtotalLines, &total, nullptr);
    if (total < lines)
        std::fprintf(stderr, "only %d lines of %ld\n", total, lines);

    // Drags of the bar that counts lines, over the whole range.
    Widget bar = XtNameToWidget(sw, vertical ? "HorScrollBar" : "VertScrollBar");
    int maximum = 0, slider = 1;
    XtVaGetValues(bar, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
    const int drags = 500;
    t = Clock::now();
    for (int i = 0; i <= drags; ++i) {
        // The product is computed in long so it cannot overflow int. The drags + 1 positions run
        // from 0 to maximum - slider inclusive: with maximum 1000000, slider 30 and i = 250, the
        // value is 999970 * 250 / 500 = 499985, the middle.
        int value = int((long(maximum - slider) * i) / drags);
        // The last argument True makes the bar notify as a user drag would, and the pump then
        // draws the result inside the timing.
        XmScrollBarSetValues(bar, value, slider, 1, slider, True);
        vexa::xtest::pump(app.context);
    }
    best.drag = std::min(best.drag, since(t));
    best.drags = drags + 1;

    // Line by line from the top.
    XmRendTextSetTopCharacter(w, 0);
    // The move back to the top is pumped before the clock starts, so the steps are timed alone.
    vexa::xtest::pump(app.context);
    const int steps = 500;
    t = Clock::now();
    for (int i = 0; i < steps; ++i) {
        XmRendTextScroll(w, 1);
        vexa::xtest::pump(app.context);
    }
    best.step = std::min(best.step, since(t));
    best.steps = steps;

    // One edit in the middle, shown.
    XmTextPosition middle = XmTextPosition(text.size() / 2);
    // middle is a byte offset, possibly inside a line. The top moves there first so that replacing
    // four characters with text holding two newlines happens on screen.
    XmRendTextSetTopCharacter(w, middle);
    vexa::xtest::pump(app.context);
    t = Clock::now();
    XmRendTextReplace(w, middle, middle + 4, const_cast<char*>("edited\nand a new line\n"));
    vexa::xtest::pump(app.context);
    best.edit = std::min(best.edit, since(t));

    // The shell goes, and its destruction is pumped to completion, before the render table its
    // text widget used is freed.
    XtDestroyWidget(shell);
    vexa::xtest::pump(app.context);
    XmRenderTableFree(table);
}

} // namespace

int main(int argc, char** argv)
{
    long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    if (lines < 1 || runs < 1) {
        std::fprintf(stderr, "usage: %s [lines] [runs]\n", argv[0]);
        return 2;
    }
    vexa::xtest::App app;
    std::string error;
    static String fallback[] = {(char*)"*renderTable: fixed", nullptr};
    if (!vexa::xtest::open_app(&app, "RendTextBench", fallback, &error)) {
        std::fprintf(stderr, "rendtext_bench: %s\n", error.c_str());
        return 1;
    }
    std::string text;
    text.reserve(size_t(lines) * 32);
    char buf[64];
    for (long i = 1; i <= lines; ++i) {
        int k = std::snprintf(buf, sizeof buf, "%07ld\tline of the benchmark text\n", i);
        text.append(buf, size_t(k));
    }
    long before = peak_kb();
    std::printf("%ld lines, %zu bytes; best of %d runs\n", lines, text.size(), runs);
    std::printf("%-10s %10s %14s %14s %10s %12s\n", "layout", "set (s)", "drag (ms/each)", "line (ms/each)",
                "edit (ms)", "peak (MiB)");
    for (bool vertical : {false, true}) {
        Times best;
        for (int r = 0; r < runs; ++r)
            run_case(app, text, lines, vertical, best);
        // Per-action figures divide by the counts kept in best, 501 drags and 500 steps. The peak
        // column is cumulative, so the vertical row also covers the horizontal runs.
        std::printf("%-10s %10.3f %14.3f %14.3f %10.2f %12.1f\n", vertical ? "vertical" : "horizontal", best.set,
                    1000 * best.drag / best.drags, 1000 * best.step / best.steps, 1000 * best.edit,
                    double(peak_kb()) / 1024);
    }
    std::printf("peak before the widgets (text built): %.1f MiB\n", double(before) / 1024);
    vexa::xtest::close_app(&app);
    return 0;
}
