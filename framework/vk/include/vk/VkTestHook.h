// Test hook, inert unless the environment variable VEXA_TEST_HOOK is set.
//
// VEXA_TEST_HOOK names a script file (or "-" for none); commands also come
// from command(). The log goes to VEXA_TEST_HOOK_LOG, else to the script
// path followed by ".log" (no log for "-"), one line per record; records()
// returns the same lines. Commands, one per line, run in order:
//   answer N        answers the next modal dialog (1 first button, 0 second,
//                   2 third); it must be the next command when one is posted;
//                   "answer user" leaves that dialog to real input events
//   interrupt       the next interrupt dialog reports Cancel
//   activate NAME   presses the push button, menu item or toggle NAME
//   set NAME 0|1    sets the toggle NAME, with its callbacks
//   state NAME      records the widget's state
//   wait MS         pauses the script
//   await PATH      pauses the script until the file PATH exists (another
//                   process creates it once it has sent its input events);
//                   after 120 s it records "await PATH timeout" and goes on.
//                   It is in force as soon as the command before it has
//                   run, so an answer after it is next for a dialog that
//                   the other process's input posts
//   geometry NAME   records the widget's window and place on the screen
//   item NAME N     records where the N-th item (from 1) of the list NAME
//                   shows on the screen, as geometry does
//   xerror          sends a request naming a resource that does not exist
//                   (the server answers with an X error)
//   xerror_event CODE MAJOR MINOR RESOURCE SERIAL
//                   calls the installed X error handler with an error event
//                   of those fields, as Xlib would
//   quit            asks the application to quit
//   watch NAME      from the moment it is read (not in turn), records the
//                   widget's state whenever it differs from the last one
//                   recorded: checked after each event of the main loop,
//                   each time the application handles pending events, and
//                   as the widget is destroyed; so it also sees work that
//                   runs before the main loop starts.
//   hold LEAF PATH  from the moment it is read (not in turn): the next time
//                   the program starts writing a new file named LEAF (its
//                   temporary file beside it made, nothing written yet), it
//                   records "writing NAME TEMPORARY" and stops, the whole
//                   program, until the file PATH exists (another process
//                   acts on the file meanwhile: sends a signal, takes the
//                   name); after 120 s it records "hold LEAF timeout"
// Commands other than answer, interrupt, watch and hold run when the
// application is idle. NAME is a widget name, or names joined by '/' where each must be
// an ancestor of the next; "NAME#N" is the N-th widget of that name (in
// creation order, counted from 1). A modal dialog posted while the next command is not
// an answer is recorded as unanswered and closed. A modal dialog that stays
// up after its answer (it refused the input) takes the next answer.
// Records:
//   dialog KIND text=TEXT buttons=B1|B2|B3 answer=N
//   activate NAME ok|insensitive|missing   (before the action runs)
//   set NAME ok|insensitive|missing|not-a-toggle
//   geometry NAME window=0xID x=X y=Y width=W height=H   (root coordinates;
//                 a gadget gives the window of the widget that holds it)
//   item NAME N window=0xID x=X y=Y width=W height=H
//              | missing|not-a-list|unrealized|not-shown
//   state NAME sensitive=0|1 managed=0|1 [set=0|1] [label=TEXT] [value=TEXT]
//              [top_line=N cursor=N] (rendition text: its text, first shown
//              line and insertion cursor)
//              [value=N slider=N maximum=N] (scroll bar)
//              [...] what a live VkTestDescribed object adds
//   watch NAME (as state)
//   writing NAME TEMPORARY
// Texts escape backslash, newline and tab as \\, \n and \t.
#ifndef VK_VKTESTHOOK_H
#define VK_VKTESTHOOK_H

#include <X11/Intrinsic.h>
#include <string>
#include <vector>

class VkDialogManager;

// What an object shows the hook of widgets that the framework cannot read
// (a table's rows, the document behind a pane): while the object lives,
// the hook asks it for the fields to add to each widget's state record.
// Derive from it after the object's other bases, so that it is asked only
// once they are built and no more when they go.
class VkTestDescribed {
public:
    // The fields for `w`, or an empty text for a widget it does not know.
    virtual std::string describeForTest(Widget w) = 0;

protected:
    VkTestDescribed();
    virtual ~VkTestDescribed();
    VkTestDescribed(const VkTestDescribed &) = delete;
    VkTestDescribed &operator=(const VkTestDescribed &) = delete;
};

class VkTestHook {
public:
    // The hook when VEXA_TEST_HOOK is set, else null.
    static VkTestHook *instance();
    void command(const char *line);
    const std::vector<std::string> &records() const { return _records; }
    void record(const std::string &line);

    // Called by the dialogs.
    void dialogPosted(VkDialogManager *dialog, bool modal);
    void interruptPosted(VkDialogManager *dialog);
    // Called by the application when it is idle.
    void idle();
    // Called by the application after it handled pending events.
    static void pumped();

    static Widget findWidget(const char *path);
    static std::string widgetState(Widget w);
    static std::string escape(const std::string &text);

private:
    VkTestHook() = default;
    void load(const char *script);
    static std::string describe(VkDialogManager *dialog);
    void takeAnswer(VkDialogManager *dialog);
    void schedule();
    bool runOne();
    static Boolean workProc(XtPointer);
    static void timerProc(XtPointer, XtIntervalId *);
    void beginAwait(const std::string &path);
    static void awaitProc(XtPointer, XtIntervalId *);
    std::string _awaitPath;
    int _awaitTicks = 0;
    static void answerProc(XtPointer, XtIntervalId *);
    struct Watch {
        std::string path;
        Widget widget = nullptr;
        std::string last;
    };
    void checkWatches();
    void recordWatch(Watch &watch);
    static void watchedDestroyed(Widget, XtPointer, XtPointer);
    std::vector<Watch> _watches;
    friend class VkTestDescribed;
    static std::vector<VkTestDescribed *> &described();
    struct Hold {
        std::string leaf;
        std::string release;
    };
    std::vector<Hold> _holds;
    static void newFileOpened(const char *temporary, const char *name);

    std::vector<std::string> _commands;
    std::size_t _next = 0;
    std::vector<std::string> _records;
    int _logFd = -1;
    bool _scheduled = false;
    bool _waiting = false;
    VkDialogManager *_pending = nullptr;
    int _pendingAnswer = 0;
};

#endif
