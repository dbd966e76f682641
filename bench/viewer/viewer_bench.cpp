// The text viewer over a large contributor, on its own Xvfb: the time to
// load the document and show it, to step to the next difference (every
// locked pane scrolled and the gutter redrawn), to page down, and the peak
// memory; beside the bare rendition text widget given the same text in the
// same run, as the reference the viewer builds on. Each side runs in a
// child process of its own, so each is charged only its own memory.
//   bin/viewer_bench [lines] [runs]
#include "xtest_support.h"

#include "../common/bench_measure.h"

#include "vexa_FileDocViewer.h"
#include "vexa_MessageAreaAdapter.h"
#include "vexa_NavigateController.h"
#include "vexa_RenderAttribute.h"
#include "vexa_ToolBarAdapter.h"

#include "dcl/dcl.h"
#include "vk/VkApp.h"
#include "vk/VkMenu.h"

#include <X11/Shell.h>
#include <Xm/Form.h>
#include <Xm/RendText.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Heap in use now, in KiB (what the process holds, whatever it freed before).
long heapKb()
{
    // uordblks is the bytes in use in the heap arenas and hblkhd the bytes in separately mapped
    // blocks. Their sum over 1024 is the KiB allocated and not yet freed.
    struct mallinfo2 mi = mallinfo2();
    return (long)((mi.uordblks + mi.hblkhd) / 1024);
}

long peakKb()
{
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Everything due handled, until the server has nothing more.
void settle() { vexa::xtest::pump(theApplication->appContext(), 60000); }

// The adapters of a window: a tool-bar row and a status that nobody reads.
class Adapters : public ToolBarAdapter, public MessageAreaAdapter {
public:
    explicit Adapters(Widget parent) : parent(parent) {}
    Widget getToolBarContainer(const char *name) override
    {
        // Each call makes a fresh horizontal row-column pinned to the form's top left corner.
        return XtVaCreateManagedWidget(name, xmRowColumnWidgetClass, parent, XmNorientation, XmHORIZONTAL,
                                       XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, nullptr);
    }
    VkMenu *registerToolBar(Widget, XtCallbackProc, void *) override { return nullptr; }
    void displayToolStatus(const char *) override {}
    void displayMessage(const char *) override {}
    void displayStatistics(const char *) override {}
    Widget parent;
};

// The form as the viewer's parent component; the form goes with its shell.
struct Host : VkComponent {
    // The component takes the form as its base widget without creating it. The host is a local of
    // each run, so it goes only after XtDestroyWidget(shell) has destroyed the form, and its
    // destructor drops the pointer.
    explicit Host(Widget form) : VkComponent("host") { _baseWidget = form; }
    ~Host() override { _baseWidget = nullptr; }
};

const int STEPS = 200, PAGES = 200;

// Seconds for PAGES pages down, each as a click in the scroll bar's trough
// does it, and its redraw.
double pagesDown(Widget vsb)
{
    auto t = Clock::now();
    for (int i = 0; i < PAGES; ++i) {
        int value = 0, slider = 0, maximum = 0, increment = 0, page = 0;
        XtVaGetValues(vsb, XmNvalue, &value, XmNsliderSize, &slider, XmNmaximum, &maximum, XmNincrement, &increment,
                      XmNpageIncrement, &page, nullptr);
        // Each page re-reads the bar and advances by its page increment, clamped at maximum -
        // slider so the slider stops at the end. With value 950, page 40, maximum 1000 and slider
        // 40, the next value is 960, and later pages stay there.
        XmScrollBarSetValues(vsb, std::min(value + page, maximum - slider), slider, increment, page, True);
        settle();
    }
    return since(t);
}

struct Times {
    // compare is measured once per side, since the session is made once. The other times start at
    // 1e9 for std::min, and paneKb keeps the largest heap growth over the runs.
    double compare = 0, load = 1e9, step = 1e9, page = 1e9;
    int steps = 0, pages = 0;
    long peakBeforeKb = 0, peakKb = 0, paneKb = 0;
};

// A side's figures go back to the parent through a pipe.
int report(int out, const Times &t) { return write(out, &t, sizeof t) == (ssize_t)sizeof t ? 0 : 1; }

// The struct crosses the pipe as raw bytes, and both ends are the same program. A short read or
// write counts as failure, and the writer's 0 or 1 becomes the child's exit status.
bool receive(int in, Times &t) { return read(in, &t, sizeof t) == (ssize_t)sizeof t; }

void row(const char *name, const Times &t, bool viewer)
{
    // The bare widget has no session or differences, so its compare and step columns print a dash.
    // The per-action columns are milliseconds per action.
    char compare[32] = "-", step[32] = "-";
    if (viewer) {
        std::snprintf(compare, sizeof compare, "%.3f", t.compare);
        std::snprintf(step, sizeof step, "%.3f", 1000 * t.step / t.steps);
    }
    std::printf("%-22s %9s %9.3f %13s %13.3f %11.1f %11.1f %11.1f\n", name, compare, t.load, step,
                1000 * t.page / t.pages, double(t.paneKb) / 1024, double(t.peakBeforeKb) / 1024,
                double(t.peakKb) / 1024);
}

// A session over the two files and a viewer on the second: loaded and
// shown, stepped through differences, paged down.
int viewerSide(const std::string &a, const std::string &b, int runs, int out)
{
    // settle and the shells go through theApplication, so each side makes its VkApp first, from a
    // one-entry argument vector.
    int argc = 1;
    char arg0[] = "viewer_bench";
    char *argv[] = {arg0, nullptr};
    new VkApp("viewer_bench", &argc, argv);
    Times best;
    // The compare figure is the time session.create takes over the two files.
    auto t = Clock::now();
    DCL_SessionText session;
    PLOX_CStringArray paths;
    paths.Add(a.c_str());
    paths.Add(b.c_str());
    DCL_Status status;
    if (!session.create(status, paths, 0, 0, 0, "viewer_bench")) {
        std::fprintf(stderr, "viewer_bench: %s\n", (const char *)status.get_message());
        std::fflush(stderr);
        return 1;
    }
    best.compare = since(t);
    best.peakBeforeKb = peakKb();
    // One rendering attribute set serves every run.
    RenderAttribute *ra = RenderAttribute::getInstance(theApplication, 0);
    for (int r = 0; r < runs; ++r) {
        Widget shell = XtVaCreatePopupShell("bench", topLevelShellWidgetClass, theApplication->baseWidget(), XmNwidth,
                                            800, XmNheight, 600, nullptr);
        Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, nullptr);
        Adapters adapters(form);
        Host host(form);
        // Rewinds the session's difference traversal so each run's steps start from the beginning;
        // the position check after the steps relies on this.
        session.get_region_map()->traverse_diff_block(TRAVERSE_RESET, -1);
        NavigateController controller(&adapters, &adapters, session.get_region_map());
        // The viewer hangs under the host and is attached below the controller's container,
        // filling the rest of the form.
        auto *viewer = new FileDocViewer("[2] b", &host, &adapters, ra, 1, 1, 0);
        XtVaSetValues(viewer->baseWidget(), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, controller.getContainer(),
                      XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                      XmATTACH_FORM, nullptr);
        viewer->addNavigateListener(&controller);

        // load+show runs from here until the popped-up shell has settled, and the heap growth over
        // the same span is the pane's memory.
        const long before = heapKb();
        t = Clock::now();
        viewer->loadDocument(&session, session.get_contributor(1), 0);
        viewer->show();
        XtPopup(shell, XtGrabNone);
        settle();
        best.load = std::min(best.load, since(t));
        best.paneKb = std::max(best.paneKb, heapKb() - before);
        if (viewer->getTotalLines() < session.get_contributor(1)->get_total_lines())
            std::fprintf(stderr, "only %d lines shown\n", viewer->getTotalLines());
        // The controller is given the viewer only after the timed load, and that registration is
        // settled before stepping.
        controller.registerViewer(viewer);
        settle();

        t = Clock::now();
        for (int i = 0; i < STEPS; ++i) {
            controller.navigateToNext();
            settle();
        }
        best.step = std::min(best.step, since(t));
        best.steps = STEPS;
        // With one difference per 997 lines, STEPS differences need at least 199,400 lines;
        // smaller inputs hold fewer than STEPS differences.
        if (session.get_region_map()->get_current_diff_position() != STEPS)
            std::fprintf(stderr, "stepped to %d\n", session.get_region_map()->get_current_diff_position());

        Widget vsb = nullptr;
        viewer->getNavigatorWidgets(&vsb, nullptr);
        best.page = std::min(best.page, pagesDown(vsb));
        best.pages = PAGES;
        // The shell goes before the viewer object, and both are settled before the next run builds
        // new ones.
        XtDestroyWidget(shell);
        delete viewer;
        settle();
    }
    best.peakKb = peakKb();
    return report(out, best);
}

// Every line in the default rendition, without looking anything up.
void defaultTag(Widget, XtPointer, XtPointer call)
{
    auto *cb = static_cast<XmRendTextRenditionCallbackStruct *>(call);
    *cb->found = True;
    *cb->tag = (XmStringTag)DCL_Block::get_attribute_name(DCL_Block::DEFAULT);
}

// The bare widget given the same text, shown and paged down the same way.
int widgetSide(const std::string &b, int runs, int out)
{
    int argc = 1;
    char arg0[] = "viewer_bench";
    char *argv[] = {arg0, nullptr};
    new VkApp("viewer_bench", &argc, argv);
    Times best;
    std::string text;
    {
        // The file is read whole in 64 KiB chunks. If it cannot be opened, the text stays empty
        // and the runs go on with it.
        FILE *f = std::fopen(b.c_str(), "rb");
        char buf[1 << 16];
        size_t n;
        while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        if (f)
            std::fclose(f);
    }
    best.peakBeforeKb = peakKb();
    RenderAttribute *ra = RenderAttribute::getInstance(theApplication, 0);
    for (int r = 0; r < runs; ++r) {
        Widget shell = XtVaCreatePopupShell("bench", topLevelShellWidgetClass, theApplication->baseWidget(), XmNwidth,
                                            800, XmNheight, 600, nullptr);
        Widget sw = XtVaCreateManagedWidget("sw", xmScrolledWindowWidgetClass, shell, XmNscrollingPolicy,
                                            XmAPPLICATION_DEFINED, XmNscrollBarDisplayPolicy, XmSTATIC, nullptr);
        XtCallbackRec cbs[] = {{defaultTag, nullptr}, {nullptr, nullptr}};
        // It uses the viewer's render table and is not editable, so the fonts match the viewer
        // side.
        Widget w = XtVaCreateManagedWidget("text", xmRendTextWidgetClass, sw, XmNeditMode, XmMULTI_LINE_EDIT,
                                           XmNeditable, False, XmNrenderTable, ra->m_render_table,
                                           XmNconfigureRenditionCallback, cbs, nullptr);
        const long before = heapKb();
        auto t = Clock::now();
        // load+show here covers setting the string, popping up and settling, with the heap growth
        // over that span as the pane's memory.
        XmRendTextSetString(w, text.data());
        XtPopup(shell, XtGrabNone);
        settle();
        best.load = std::min(best.load, since(t));
        best.paneKb = std::max(best.paneKb, heapKb() - before);
        Widget vsb = XtNameToWidget(sw, "VertScrollBar");
        best.page = std::min(best.page, pagesDown(vsb));
        best.pages = PAGES;
        XtDestroyWidget(shell);
        settle();
    }
    best.peakKb = peakKb();
    return report(out, best);
}

} // namespace

int main(int argc, char **argv)
{
    long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    if (lines < 1000 || runs < 1) {
        std::fprintf(stderr, "usage: %s [lines >= 1000] [runs]\n", argv[0]);
        return 2;
    }
    std::string error;
    std::string display = vexa::xtest::server_display(&error);
    if (display.empty()) {
        std::fprintf(stderr, "viewer_bench: %s\n", error.c_str());
        return 1;
    }
    // Set before the children fork, so each side's VkApp opens this server.
    setenv("DISPLAY", display.c_str(), 1);
    char dir[] = "/tmp/viewer_bench_XXXXXX";
    if (!mkdtemp(dir)) {
        std::perror("mkdtemp");
        return 1;
    }
    // Configuration is looked up under the fresh temporary directory, so anything read from there
    // starts empty.
    setenv("XDG_CONFIG_HOME", dir, 1);
    // One difference every 997 lines: a changed line, and every third one
    // an inserted line after it as well.
    std::vector<std::string> a, b;
    a.reserve((size_t)lines);
    b.reserve((size_t)lines + lines / 2991 + 1);
    char buf[96];
    for (long i = 1; i <= lines; ++i) {
        std::snprintf(buf, sizeof buf, "%07ld\tline of the benchmark text\n", i);
        a.emplace_back(buf);
        if (i % 997 == 0) {
            std::snprintf(buf, sizeof buf, "%07ld\tline of the benchmark text, changed\n", i);
            b.emplace_back(buf);
            if (i % 2991 == 0)
                b.emplace_back("\tan inserted line\n");
        } else {
            b.push_back(a.back());
        }
    }
    const std::string pa = std::string(dir) + "/a.txt", pb = std::string(dir) + "/b.txt";
    if (!vexa_bench::write_lines(pa, a) || !vexa_bench::write_lines(pb, b)) {
        std::fprintf(stderr, "viewer_bench: cannot write the files\n");
        return 1;
    }
    // The vectors' memory is released before the children fork, so neither side starts with copies
    // of the generated lines.
    a.clear();
    a.shrink_to_fit();
    b.clear();
    b.shrink_to_fit();

    std::printf("%ld lines, %ld differences; best of %d runs, %d steps and %d pages each\n", lines, lines / 997, runs,
                STEPS, PAGES);
    std::printf("%-22s %9s %9s %13s %13s %11s %11s %11s\n", "", "compare", "load+show", "next (ms/ea)", "page (ms/ea)",
                "pane (MiB)", "peak0 (MiB)", "peak (MiB)");
    // One pipe per side, [0] for the viewer and [1] for the widget, each written by its child and
    // read here.
    int pipes[2][2];
    if (pipe(pipes[0]) != 0 || pipe(pipes[1]) != 0) {
        std::perror("pipe");
        return 1;
    }
    // in_child waits for each child, so the two sides never run together. Each writes a struct of
    // a few dozen bytes, which fits in the pipe's buffer and waits there until read.
    vexa_bench::Measure viewer = vexa_bench::in_child([&] { return viewerSide(pa, pb, runs, pipes[0][1]); });
    vexa_bench::Measure widget = vexa_bench::in_child([&] { return widgetSide(pb, runs, pipes[1][1]); });
    Times v, w;
    // The pipes are read only if both children exited with status 0, so a failed side's struct is
    // never used.
    const bool got = viewer.status == 0 && widget.status == 0 && receive(pipes[0][0], v) && receive(pipes[1][0], w);
    if (got) {
        row("viewer (session+pane)", v, true);
        row("bare widget, same text", w, false);
        std::printf("pane: heap the loaded and shown pane holds; peak0: peak after the comparison\n"
                    "(viewer) or the text read (widget), before any pane\n");
        // The pane-memory ratio prints 0 when the widget's pane measured no growth, instead of
        // dividing by zero.
        std::printf("viewer / bare widget: load+show %.2f, page down %.2f, pane memory %.2f\n", v.load / w.load,
                    v.page / w.page, w.paneKb ? double(v.paneKb) / double(w.paneKb) : 0.0);
    }
    // Whole-child figures from in_child include VkApp set-up and, for the viewer, the session.
    // They are printed even when a side failed.
    std::printf("whole child: viewer %.1f MiB in %.1f s, widget %.1f MiB in %.1f s\n", double(viewer.peak_kb) / 1024,
                viewer.seconds, double(widget.peak_kb) / 1024, widget.seconds);
    std::remove(pa.c_str());
    std::remove(pb.c_str());
    rmdir(dir);
    if (!got)
        std::fprintf(stderr, "viewer_bench: a side failed (status %d, %d)\n", viewer.status, widget.status);
    return got ? 0 : 1;
}
