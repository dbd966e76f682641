// Selections and transfers of XmRendText: PRIMARY and CLIPBOARD between two
// rendition text widgets and with Motif's XmText, a plain Xlib client that
// offers only STRING (or an empty TEXT), raw conversions read back as a
// requestor sees them, overlapping pastes, DELETE and losing PRIMARY.
#include "widget_fixture.h"

#include <Xm/TextInP.h>
#include <Xm/TransferP.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <Xm/DragDrop.h>
#include <Xm/PushB.h>
#include <Xm/CascadeB.h>
#include <Xm/RowColumn.h>

#include <chrono>
#include <clocale>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

namespace vexa::widgets_test {
namespace {

// A second client on the test server: owns selections with canned answers
// and asks selections as any other requestor does.
struct Client {
    Display* dpy = nullptr;
    Window win = 0;
    // What the owner answers: target name -> value (nullptr: refused).
    std::vector<std::pair<std::string, std::string>> answers;
    std::vector<std::string> asked; // targets requested of the owner, in order
    bool hold = false;              // keep requests unanswered in `held`
    std::vector<XSelectionRequestEvent> held;

    explicit Client(const char* name)
    {
        dpy = XOpenDisplay(name);
        if (!dpy)
            return;
        win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(dpy, win, PropertyChangeMask);
    }
    ~Client()
    {
        if (dpy)
            XCloseDisplay(dpy);
    }

    Atom atom(const char* n) { return XInternAtom(dpy, n, False); }

    // A server time stamp, through a property change on our window.
    Time now()
    {
        XChangeProperty(dpy, win, atom("VEXA_TIME"), XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent ev;
        XWindowEvent(dpy, win, PropertyChangeMask, &ev);
        return ev.xproperty.time;
    }

    void own(Atom selection)
    {
        XSetSelectionOwner(dpy, selection, win, now());
        XFlush(dpy);
    }

    // Answers pending selection requests; returns the SelectionNotify of a
    // conversion we asked, when one arrived.
    bool serve(XEvent* notify)
    {
        bool got = false;
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == SelectionNotify) {
                *notify = ev;
                got = true;
            } else if (ev.type == SelectionRequest) {
                if (hold)
                    held.push_back(ev.xselectionrequest);
                else
                    answer(ev.xselectionrequest);
            }
        }
        return got;
    }

    void release()
    {
        auto pending = std::move(held);
        held.clear();
        for (auto& rq : pending)
            answer(rq);
    }

    void answer(const XSelectionRequestEvent& rq)
    {
        char* name = XGetAtomName(dpy, rq.target);
        asked.emplace_back(name);
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = rq.requestor;
        reply.xselection.selection = rq.selection;
        reply.xselection.target = rq.target;
        reply.xselection.time = rq.time;
        reply.xselection.property = None;
        Atom prop = rq.property ? rq.property : rq.target;
        if (asked.back() == "TARGETS") {
            std::vector<Atom> list{atom("TARGETS")};
            for (auto& a : answers)
                list.push_back(atom(a.first.c_str()));
            XChangeProperty(dpy, rq.requestor, prop, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(list.data()), int(list.size()));
            reply.xselection.property = prop;
        } else {
            for (auto& a : answers)
                if (a.first == name) {
                    XChangeProperty(dpy, rq.requestor, prop, rq.target == atom("TEXT") ? XA_STRING : rq.target, 8,
                                    PropModeReplace, reinterpret_cast<const unsigned char*>(a.second.data()),
                                    int(a.second.size()));
                    reply.xselection.property = prop;
                }
        }
        XFree(name);
        XSendEvent(dpy, rq.requestor, False, 0, &reply);
        XFlush(dpy);
    }
};

// A conversion as a requestor sees it.
struct Reply {
    bool ok = false;
    Atom type = None;
    int format = 0;
    std::vector<long> longs; // format 32 items as the client library gives them
    std::string bytes;       // format 8
};

class Selections : public XFixture {
protected:
    std::unique_ptr<Client> client;

    void SetUp() override
    {
        XFixture::SetUp();
        client = std::make_unique<Client>(DisplayString(app.display));
        ASSERT_NE(client->dpy, nullptr);
    }
    void TearDown() override
    {
        client.reset();
        XFixture::TearDown();
    }

    Widget make(WidgetClass cls, const char* name, const char* text, int x)
    {
        add_rendition("plain", "fixed");
        Widget w =
            XtVaCreateManagedWidget(name, cls, form, XmNvalue, text, XmNx, x, XmNy, 0, XmNwidth, 180, XmNheight, 80,
                                    XmNrenderTable, table(), XmNeditMode, XmMULTI_LINE_EDIT, XmNblinkRate, 0, nullptr);
        return w;
    }
    Widget ours(const char* name, const char* text, int x = 0) { return make(xmRendTextWidgetClass, name, text, x); }

    Time now() { return client->now(); }

    // Handles both clients' events until `done` holds or time runs out.
    template <typename Pred> bool run_until(Pred done, int ms = 3000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        XEvent dummy;
        while (std::chrono::steady_clock::now() < end) {
            client->serve(&dummy);
            xtest::pump(app.context, 20);
            client->serve(&dummy);
            if (done())
                return true;
        }
        return done();
    }
    void settle()
    {
        run_until([] { return false; }, 300);
    }

    void select(Widget w, XmTextPosition l, XmTextPosition r)
    {
        XmTextSource s = XmRendTextGetSource(w);
        (*s->SetSelection)(s, l, r, now());
    }

    Reply convert(const char* selection, const char* target)
    {
        Reply r;
        Atom prop = client->atom("VEXA_REPLY");
        XConvertSelection(client->dpy, client->atom(selection), client->atom(target), prop, client->win, now());
        XFlush(client->dpy);
        XEvent ev{};
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        bool got = false;
        while (!got && std::chrono::steady_clock::now() < end) {
            got = client->serve(&ev);
            if (!got)
                xtest::pump(app.context, 20);
        }
        if (!got || ev.xselection.property == None)
            return r;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(client->dpy, client->win, prop, 0, 1 << 20, True, AnyPropertyType, &r.type, &r.format, &n,
                           &after, &data);
        r.ok = true;
        if (r.format == 32)
            r.longs.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
        else if (data)
            r.bytes.assign(reinterpret_cast<char*>(data), n);
        if (data)
            XFree(data);
        return r;
    }

    std::vector<std::string> atom_names(const Reply& r)
    {
        std::vector<std::string> names;
        for (long a : r.longs) {
            char* n = XGetAtomName(client->dpy, Atom(a));
            names.emplace_back(n ? n : "?");
            if (n)
                XFree(n);
        }
        return names;
    }

    // A heap point at a text position of an XmRendText, for XmePrimarySink.
    XPoint* point_at(Widget w, XmTextPosition pos)
    {
        Position x = 0, y = 0;
        EXPECT_TRUE(XmRendTextPosToXY(w, pos, &x, &y));
        auto* p = reinterpret_cast<XPoint*>(XtMalloc(sizeof(XPoint)));
        p->x = short(x + 1);
        p->y = y;
        return p;
    }
};

XmTextPosition cursor(Widget w) { return reinterpret_cast<XmRendTextWidget>(w)->text.cursor_position; }

bool contains(const std::vector<std::string>& v, const char* s)
{
    for (auto& x : v)
        if (x == s)
            return true;
    return false;
}

// Pasting into a text that is not editable answers what the clipboard
// answers, with text on it and without, and leaves the text as it was, in
// XmText and XmRendText alike.
TEST_F(Selections, PasteIntoReadOnlyTextAnswersAsXmText)
{
    Widget from = make(xmTextWidgetClass, "from", "clip me", 0);
    Widget m = make(xmTextWidgetClass, "m", "<>", 200);
    Widget o = ours("o", "[]", 400);
    show();
    for (Widget w : {m, o})
        XtVaSetValues(w, XmNeditable, False, nullptr);
    struct Case {
        const char* what;
        bool copy;
        Boolean (*paste_m)(Widget);
        Boolean (*paste_o)(Widget);
    };
    const Case cases[] = {
        {"paste, clipboard empty", false, XmTextPaste, XmRendTextPaste},
        {"paste link, clipboard empty", false, XmTextPasteLink, XmRendTextPasteLink},
        {"paste", true, XmTextPaste, XmRendTextPaste},
        {"paste link", true, XmTextPasteLink, XmRendTextPasteLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.copy) {
            XmTextSetSelection(from, 0, 4, now());
            ASSERT_TRUE(XmTextCopy(from, now()));
            settle();
        }
        Boolean got_m = c.paste_m(m);
        Boolean got_o = c.paste_o(o);
        settle();
        EXPECT_EQ(got_o, got_m);
        char* text = XmTextGetString(m);
        EXPECT_STREQ(text, "<>");
        XtFree(text);
        EXPECT_EQ(text_of(o), "[]");
    }
}

TEST_F(Selections, PrimaryAndClipboardBetweenRendTextAndXmText)
{
    Widget a = ours("a", "hello world");
    Widget b = ours("b", "[]", 200);
    Widget m = make(xmTextWidgetClass, "m", "<>", 400);
    show();
    XmRendTextSetTopCharacter(b, 0);

    struct Case {
        const char* what;
        std::function<void()> source; // takes the selection
        Widget sink;
        std::function<void()> paste;
        Widget result;
        const char* expect;
    };
    std::vector<Case> cases = {
        {"primary: ours to ours", [&] { select(a, 0, 5); }, b,
         [&] {
             _XmRendTextSetCursorPosition(b, 1);
             XmePrimarySink(b, XmCOPY, nullptr, now());
         },
         b, "[hello]"},
        {"primary: ours to XmText", [&] { select(a, 6, 11); }, m,
         [&] {
             XmTextSetInsertionPosition(m, 1);
             XmePrimarySink(m, XmCOPY, nullptr, now());
         },
         m, "<world>"},
        {"primary: XmText to ours", [&] { XmTextSetSelection(m, 1, 3, now()); }, b,
         [&] {
             _XmRendTextSetCursorPosition(b, 7);
             XmePrimarySink(b, XmCOPY, nullptr, now());
         },
         b, "[hello]wo"},
        {"clipboard: ours to XmText",
         [&] {
             select(a, 0, 5);
             XmeClipboardSource(a, XmCOPY, now());
         },
         m,
         [&] {
             XmTextSetInsertionPosition(m, 0);
             XmTextPaste(m);
         },
         m, "hello<world>"},
        {"clipboard: XmText to ours",
         [&] {
             XmTextSetSelection(m, 5, 12, now());
             XmTextCopy(m, now());
         },
         b,
         [&] {
             _XmRendTextSetCursorPosition(b, 0);
             XmeClipboardSink(b, XmCOPY, nullptr);
         },
         b, "<world>[hello]wo"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.source();
        settle();
        c.paste();
        std::string want = c.expect;
        Widget r = c.result;
        auto value = [&] {
            if (XmIsRendText(r))
                return text_of(r);
            char* s = XmTextGetString(r);
            std::string v = s;
            XtFree(s);
            return v;
        };
        EXPECT_TRUE(run_until([&] { return value() == want; })) << value();
    }
    // A paste leaves the cursor after the inserted text.
    EXPECT_EQ(cursor(b), 7);
}

// What another client gets from the widget: TARGETS and TIMESTAMP in format
// 32 as arrays of long, the text targets, and the text-only export list.
TEST_F(Selections, ConversionsAsARequestorSeesThem)
{
    Widget a = ours("a", "one two three");
    show();
    Time t = now();
    XmTextSource s = XmRendTextGetSource(a);
    (*s->SetSelection)(s, 4, 7, t);
    settle();

    Reply targets = convert("PRIMARY", "TARGETS");
    ASSERT_TRUE(targets.ok);
    EXPECT_EQ(targets.type, XA_ATOM);
    EXPECT_EQ(targets.format, 32);
    auto names = atom_names(targets);
    for (const char* want : {"TARGETS", "TIMESTAMP", "STRING", "TEXT", "COMPOUND_TEXT", "INSERT_SELECTION", "DELETE"})
        EXPECT_TRUE(contains(names, want)) << want;

    Reply stamp = convert("PRIMARY", "TIMESTAMP");
    ASSERT_TRUE(stamp.ok);
    EXPECT_EQ(stamp.type, XA_INTEGER);
    EXPECT_EQ(stamp.format, 32);
    ASSERT_EQ(stamp.longs.size(), 1u);
    EXPECT_EQ(Time(stamp.longs[0]), t);

    for (const char* target : {"STRING", "TEXT", "COMPOUND_TEXT"}) {
        Reply r = convert("PRIMARY", target);
        ASSERT_TRUE(r.ok) << target;
        EXPECT_EQ(r.format, 8) << target;
        EXPECT_EQ(r.bytes, "two") << target;
    }
    // The C locale's encoding is STRING: three text targets are exported.
    Reply exported = convert("PRIMARY", "_MOTIF_EXPORT_TARGETS");
    ASSERT_TRUE(exported.ok);
    EXPECT_EQ(atom_names(exported), (std::vector<std::string>{"COMPOUND_TEXT", "TEXT", "STRING"}));
    // The widget does not hold the destination: no text for it, no answer
    // to an unknown selection.
    EXPECT_FALSE(convert("_MOTIF_DESTINATION", "STRING").ok);
    EXPECT_FALSE(convert("PRIMARY", "PIXMAP").ok);
}

// A second client that offers only STRING, and one whose TEXT answer is
// empty: the widget asks the targets, then the one it prefers, then STRING.
TEST_F(Selections, PasteFromAPlainClient)
{
    Widget b = ours("b", "<>");
    show();
    struct Case {
        std::vector<std::pair<std::string, std::string>> answers;
        std::vector<std::string> asked;
        const char* expect;
    } cases[] = {
        {{{"STRING", "from xlib"}}, {"TARGETS", "STRING"}, "<from xlib>"},
        {{{"TEXT", ""}, {"STRING", "plain"}}, {"TARGETS", "TEXT", "STRING"}, "<plain>"},
        {{{"COMPOUND_TEXT", "ct"}, {"STRING", "no"}}, {"TARGETS", "COMPOUND_TEXT"}, "<ct>"},
    };
    for (auto& c : cases) {
        XmRendTextSetString(b, const_cast<char*>("<>"));
        _XmRendTextSetCursorPosition(b, 1);
        client->answers = c.answers;
        client->asked.clear();
        client->own(XA_PRIMARY);
        XmePrimarySink(b, XmCOPY, nullptr, now());
        std::string want = c.expect;
        EXPECT_TRUE(run_until([&] { return text_of(b) == want; })) << text_of(b);
        settle();
        EXPECT_EQ(client->asked, c.asked) << want;
    }
}

// Pastes whose values arrive only after all of them started each land at
// their own position. (Xt mixes up two requests of one widget for one
// selection, so each paste goes to a widget of its own.)
TEST_F(Selections, OverlappingPastesKeepTheirPositions)
{
    Widget b = ours("b", "0123456789");
    Widget c = ours("c", "abcdef", 200);
    Widget d = ours("d", "xyz", 400);
    show();
    client->answers = {{"STRING", "two"}};
    client->own(XA_PRIMARY);
    client->hold = true;
    Time t = now();
    XmTextPosition end = 10, middle = 3, start = 0;
    XmePrimarySink(b, XmCOPY, &end, t);
    XmePrimarySink(c, XmCOPY, &middle, t);
    XmePrimarySink(d, XmCOPY, &start, t);
    // All three ask their targets before any is answered, then their text.
    for (const char* stage : {"TARGETS", "STRING"}) {
        EXPECT_TRUE(run_until([&] { return client->held.size() == 3; })) << stage;
        for (auto& rq : client->held) {
            char* n = XGetAtomName(client->dpy, rq.target);
            EXPECT_STREQ(n, stage);
            XFree(n);
        }
        client->release();
    }
    client->hold = false;
    EXPECT_TRUE(run_until([&] { return text_of(b) == "0123456789two"; })) << text_of(b);
    EXPECT_TRUE(run_until([&] { return text_of(c) == "abctwodef"; })) << text_of(c);
    EXPECT_TRUE(run_until([&] { return text_of(d) == "twoxyz"; })) << text_of(d);
}

// Pasting the primary selection strictly inside itself inserts nothing; at a
// bound or outside it goes in. A refused modification changes nothing.
TEST_F(Selections, PasteIntoItselfAndRefusedPaste)
{
    Widget b = ours("b", "abcdef");
    show();
    struct Case {
        XmTextPosition at;
        const char* expect;
    } cases[] = {{3, "abcdef"}, {0, "bcdeabcdef"}};
    for (auto& c : cases) {
        XmRendTextSetString(b, const_cast<char*>("abcdef"));
        select(b, 1, 5);
        settle();
        XmTextPosition at = c.at;
        XmePrimarySink(b, XmCOPY, &at, now());
        settle();
        EXPECT_EQ(text_of(b), c.expect) << c.at;
    }

    Widget r = ours("r", "keep", 200);
    int asked = 0;
    XtAddCallback(
        r, XmNmodifyVerifyCallback,
        [](Widget, XtPointer n, XtPointer call) {
            ++*static_cast<int*>(n);
            static_cast<XmTextVerifyCallbackStruct*>(call)->doit = False;
        },
        &asked);
    show();
    select(b, 0, 3);
    settle();
    XmePrimarySink(r, XmCOPY, nullptr, now());
    settle();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(text_of(r), "keep");
}

// A clipboard cut deletes the selection through DELETE and leaves the cursor
// at the deletion point; a widget that loses PRIMARY says so once.
TEST_F(Selections, CutAndLosingPrimary)
{
    Widget a = ours("a", "cut me here");
    Widget b = ours("b", "other", 200);
    Widget m = make(xmTextWidgetClass, "m", "", 400);
    show();
    std::vector<int> reasons;
    XtAddCallback(
        a, XmNlosePrimaryCallback,
        [](Widget, XtPointer v, XtPointer call) {
            static_cast<std::vector<int>*>(v)->push_back(static_cast<XmAnyCallbackStruct*>(call)->reason);
        },
        &reasons);
    select(a, 4, 7);
    settle();
    ASSERT_TRUE(XmeClipboardSource(a, XmMOVE, now()));
    EXPECT_TRUE(run_until([&] { return text_of(a) == "cut here"; })) << text_of(a);
    EXPECT_EQ(cursor(a), 4);
    XmTextPaste(m);
    EXPECT_TRUE(run_until([&] {
        char* v = XmTextGetString(m);
        bool same = std::strcmp(v, "me ") == 0;
        XtFree(v);
        return same;
    }));

    select(a, 0, 3);
    settle();
    reasons.clear();
    select(b, 0, 5);
    settle();
    EXPECT_EQ(reasons, std::vector<int>{XmCR_LOSE_PRIMARY});
    EXPECT_EQ(XmCR_LOSE_PRIMARY, 42);
    XmTextPosition l, r;
    XmTextSource s = XmRendTextGetSource(a);
    EXPECT_FALSE((*s->GetSelection)(s, &l, &r));
}

// A secondary selection stuffed into the widget that holds the destination:
// a copy leaves the source alone, a move takes the text out of it.
TEST_F(Selections, SecondaryIntoTheDestination)
{
    Widget a = ours("a", "alpha beta");
    Widget b = ours("b", "[]", 200);
    show();
    struct Case {
        XtEnum op;
        const char* source_after;
        const char* dest_after;
    } cases[] = {{XmCOPY, "alpha beta", "[beta]"}, {XmMOVE, "alpha ", "[betabeta]"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.dest_after);
        ASSERT_TRUE(_XmRendTextSetDestinationSelection(b, 1, False, now()));
        _XmRendTextSetCursorPosition(b, 1);
        ASSERT_TRUE(_XmRendTextSetSel2(a, 6, 10, now()));
        // As the secondary-selection actions note a move.
        static_cast<InputData>(reinterpret_cast<XmRendTextWidget>(a)->text.input->data)->selectionMove = c.op == XmMOVE;
        settle();
        XmeSecondaryTransfer(a, XInternAtom(app.display, "COMPOUND_TEXT", False), c.op, now());
        std::string want = c.dest_after;
        EXPECT_TRUE(run_until([&] { return text_of(b) == want; })) << text_of(b);
        want = c.source_after;
        EXPECT_TRUE(run_until([&] { return text_of(a) == want; })) << text_of(a);
        // The inserted text's end takes the cursor.
        EXPECT_EQ(cursor(b), 5);
    }
}

// A plain client stuffs its SECONDARY into the widget holding the
// destination (INSERT_SELECTION with the pair SECONDARY, target): the locale's
// encoding (STRING in the C locale) is asked at once, another target after
// the list of targets. The widget answers only once it has the text, so the
// client runs in a process of its own.
TEST_F(Selections, PlainClientInsertsItsSecondary)
{
    Widget b = ours("b", "[]");
    show();
    struct Case {
        const char* target;
        const char* asked;
        const char* expect;
    } cases[] = {{"STRING", "STRING,", "[sec]"}, {"COMPOUND_TEXT", "TARGETS,COMPOUND_TEXT,", "[secsec]"}};
    std::string name = DisplayString(app.display);
    for (auto& c : cases) {
        ASSERT_TRUE(_XmRendTextSetDestinationSelection(b, 1, False, now()));
        _XmRendTextSetCursorPosition(b, 1);
        settle();
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            Client owner(name.c_str());
            if (!owner.dpy)
                _exit(1);
            owner.answers = {{"COMPOUND_TEXT", "sec"}, {"STRING", "sec"}};
            owner.own(XA_SECONDARY);
            Atom pair[] = {XA_SECONDARY, owner.atom(c.target)};
            Atom param = owner.atom("VEXA_PARAM");
            XChangeProperty(owner.dpy, owner.win, param, owner.atom("ATOM_PAIR"), 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(pair), 2);
            XConvertSelection(owner.dpy, owner.atom("_MOTIF_DESTINATION"), owner.atom("INSERT_SELECTION"), param,
                              owner.win, owner.now());
            XFlush(owner.dpy);
            XEvent ev;
            for (int i = 0; i < 400 && !owner.serve(&ev); ++i)
                usleep(10000);
            std::string asked;
            for (auto& a : owner.asked)
                asked += a + ",";
            if (write(fds[1], asked.data(), asked.size()) < 0)
                _exit(2);
            _exit(0);
        }
        close(fds[1]);
        int status = -1;
        EXPECT_TRUE(run_until([&] { return waitpid(child, &status, WNOHANG) == child; }, 6000));
        char buf[256] = {};
        ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(std::string(buf, n > 0 ? size_t(n) : 0), c.asked);
        EXPECT_EQ(text_of(b), c.expect);
    }
}

// In C.UTF-8 the locale's encoding (Motif names its atom after the codeset,
// "UTF-8") joins the targets: text comes as UTF-8 under it and TEXT, and
// STRING carries the same text in Latin-1.
TEST_F(Selections, UTF8LocaleEncoding)
{
    struct Restore {
        ~Restore() { setlocale(LC_ALL, "C"); }
    } restore;
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    Widget a = ours("a", "h\xc3\xa9llo w\xc3\xb6rld");
    show();
    select(a, 0, 5);
    settle();
    EXPECT_EQ(atom_names(convert("PRIMARY", "_MOTIF_EXPORT_TARGETS")),
              (std::vector<std::string>{"COMPOUND_TEXT", "TEXT", "STRING", "UTF-8"}));
    EXPECT_TRUE(contains(atom_names(convert("PRIMARY", "TARGETS")), "UTF-8"));
    Reply utf8 = convert("PRIMARY", "UTF-8");
    EXPECT_EQ(utf8.bytes, "h\xc3\xa9llo");
    Reply text = convert("PRIMARY", "TEXT");
    EXPECT_EQ(text.bytes, "h\xc3\xa9llo");
    EXPECT_EQ(text.type, client->atom("UTF-8"));
    EXPECT_EQ(convert("PRIMARY", "STRING").bytes, "h\xe9llo");

    // A STRING-only owner's Latin-1 comes in as UTF-8.
    Widget b = ours("b", "<>", 200);
    show();
    _XmRendTextSetCursorPosition(b, 1);
    client->answers = {{"STRING", "w\xf6rld"}};
    client->own(XA_PRIMARY);
    settle(); // the widget hears it lost PRIMARY
    XmePrimarySink(b, XmCOPY, nullptr, now());
    EXPECT_TRUE(run_until([&] { return text_of(b) == "<w\xc3\xb6rld>"; })) << text_of(b);
}

// Bytes that are no UTF-8 leave as they came: the locale's encoding and
// TEXT carry them as they are, and so does a copy through the clipboard
// into another text; STRING and COMPOUND_TEXT carry the characters that
// are shown, which gives a Latin-1 letter back as its byte.
TEST_F(Selections, StrayBytesLeaveAsTheyCame)
{
    struct Restore {
        ~Restore() { setlocale(LC_ALL, "C"); }
    } restore;
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    const std::string text = "caf\xe9 \xff\xc3 h\xc3\xa9 \x85";
    Widget a = ours("a", text.c_str());
    Widget b = ours("b", "[]", 200);
    show();
    select(a, 0, XmRendTextGetLastPos(a));
    settle();
    EXPECT_EQ(convert("PRIMARY", "UTF-8").bytes, text);
    EXPECT_EQ(convert("PRIMARY", "TEXT").bytes, text);
    EXPECT_EQ(convert("PRIMARY", "STRING").bytes, "caf\xe9 \xff\xc3 h\xe9 ?");
    Reply compound = convert("PRIMARY", "COMPOUND_TEXT");
    EXPECT_TRUE(compound.ok);
    EXPECT_NE(compound.bytes.find("caf\xe9 \xff\xc3 h\xe9"), std::string::npos);

    ASSERT_TRUE(XmRendTextCopy(a, now()));
    settle();
    _XmRendTextSetCursorPosition(b, 1);
    XmeClipboardSink(b, XmCOPY, nullptr);
    EXPECT_TRUE(run_until([&] { return text_of(b) == "[" + text + "]"; })) << text_of(b);
}

// Drag and drop through real button presses: button 2 on the selection
// starts the input object's drag, the widgets are its drop sites.
class Drops : public Selections {
protected:
    void root_xy(Widget w, XmTextPosition pos, int* x, int* y)
    {
        Position px = 0, py = 0, rx = 0, ry = 0;
        ASSERT_TRUE(XmRendTextPosToXY(w, pos, &px, &py));
        XtTranslateCoords(w, Position(px + 1), Position(py - 3), &rx, &ry);
        *x = rx;
        *y = ry;
    }

    // Presses button 2 over `from` at `from_pos`, moves to `to` at `to_pos`
    // and releases there, with `modifier` (a keycode or 0) held throughout.
    // The drag runs a loop of its own inside the toolkit's event handling,
    // so another process drives the pointer meanwhile.
    void drag(Widget from, XmTextPosition from_pos, Widget to, XmTextPosition to_pos, KeyCode modifier = 0)
    {
        int x0, y0, x1, y1;
        root_xy(from, from_pos, &x0, &y0);
        root_xy(to, to_pos, &x1, &y1);
        std::string name = DisplayString(app.display);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Display* d = XOpenDisplay(name.c_str());
            if (!d)
                _exit(1);
            auto step = [d] {
                XFlush(d);
                usleep(40000);
            };
            XTestFakeMotionEvent(d, -1, x0, y0, 0);
            step();
            if (modifier)
                XTestFakeKeyEvent(d, modifier, True, 0);
            XTestFakeButtonEvent(d, 2, True, 0);
            step();
            for (int i = 1; i <= 12; ++i) {
                XTestFakeMotionEvent(d, -1, x0 + (x1 - x0) * i / 12, y0 + (y1 - y0) * i / 12, 0);
                step();
            }
            XTestFakeButtonEvent(d, 2, False, 0);
            if (modifier)
                XTestFakeKeyEvent(d, modifier, False, 0);
            step();
            XCloseDisplay(d);
            _exit(0);
        }
        int status = -1;
        EXPECT_TRUE(run_until([&] { return waitpid(child, &status, WNOHANG) == child; }, 8000));
        EXPECT_EQ(status, 0);
    }
};

TEST_F(Drops, MoveAndCopyBetweenWidgets)
{
    Widget a = ours("a", "drag me now");
    Widget b = ours("b", "into", 200);
    show();

    // A plain drag moves: the text leaves the source, the copy is selected.
    select(a, 5, 7);
    settle();
    drag(a, 6, b, 2);
    EXPECT_TRUE(run_until([&] { return text_of(b) == "inmeto"; })) << text_of(b);
    EXPECT_TRUE(run_until([&] { return text_of(a) == "drag  now"; })) << text_of(a);
    XmTextPosition l = 0, r = 0;
    XmTextSource sb = XmRendTextGetSource(b);
    EXPECT_TRUE((*sb->GetSelection)(sb, &l, &r));
    EXPECT_EQ(l, 2);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(cursor(b), 4);

    // With control held it copies.
    select(a, 0, 4);
    settle();
    drag(a, 1, b, 0, XKeysymToKeycode(app.display, XK_Control_L));
    EXPECT_TRUE(run_until([&] { return text_of(b) == "draginmeto"; })) << text_of(b);
    settle();
    EXPECT_EQ(text_of(a), "drag  now");
}

TEST_F(Drops, MoveWithinOneWidget)
{
    Widget a = ours("a", "one two three");
    show();
    // Dropped inside its own selection: nothing happens.
    select(a, 4, 8);
    settle();
    drag(a, 5, a, 6);
    settle();
    EXPECT_EQ(text_of(a), "one two three");
    // Dropped after it: the text moves and stays selected where it landed.
    drag(a, 5, a, 13);
    EXPECT_TRUE(run_until([&] { return text_of(a) == "one threetwo "; })) << text_of(a);
    XmTextPosition l = 0, r = 0;
    XmTextSource s = XmRendTextGetSource(a);
    EXPECT_TRUE((*s->GetSelection)(s, &l, &r));
    EXPECT_EQ(l, 9);
    EXPECT_EQ(r, 13);
}

// A click of button 2 pastes the primary selection at the pointer, into
// XmRendText as into XmText.
TEST_F(Drops, MiddleClickPastesAtThePointer)
{
    Widget a = ours("a", "one two");
    Widget b = ours("b", "into", 200);
    Widget m = make(xmTextWidgetClass, "m", "into", 400);
    show();
    select(a, 4, 7);
    settle();
    int x, y;
    root_xy(b, 2, &x, &y);
    Position mx = 0, my = 0;
    XtTranslateCoords(m, 0, 0, &mx, &my);
    for (Widget target : {b, m}) {
        int tx = x, ty = y;
        if (target == m) {
            Position px = 0, py = 0;
            XmTextPosToXY(m, 2, &px, &py);
            tx = mx + px + 1;
            ty = my + py - 3;
        }
        XTestFakeMotionEvent(app.display, -1, tx, ty, 0);
        XTestFakeButtonEvent(app.display, 2, True, 0);
        XTestFakeButtonEvent(app.display, 2, False, 0);
        XFlush(app.display);
        settle();
    }
    EXPECT_EQ(text_of(b), "intwoto");
    char* v = XmTextGetString(m);
    EXPECT_STREQ(v, "intwoto");
    XtFree(v);
    EXPECT_EQ(text_of(a), "one two");
}

// A click of button 2 that pastes nothing (no primary selection) leaves a
// menu's accelerator working, in XmRendText, editable or not, as in XmText.
TEST_F(Drops, AcceleratorWorksAfterAMiddleClick)
{
    Widget editable = ours("editable", "one two");
    Widget read_only = ours("read_only", "one two", 200);
    XtVaSetValues(read_only, XmNeditable, False, nullptr);
    Widget m = make(xmTextWidgetClass, "m", "one two", 400);
    Widget bar = XmCreateMenuBar(form, (char*)"bar", nullptr, 0);
    XtVaSetValues(bar, XmNy, 150, nullptr);
    Widget pane = XmCreatePulldownMenu(bar, (char*)"pane", nullptr, 0);
    XtVaCreateManagedWidget("file", xmCascadeButtonWidgetClass, bar, XmNsubMenuId, pane, nullptr);
    Widget save = XtVaCreateManagedWidget("save", xmPushButtonWidgetClass, pane, XmNaccelerator, "Ctrl<Key>s", nullptr);
    XtManageChild(bar);
    int saves = 0;
    XtAddCallback(
        save, XmNactivateCallback, [](Widget, XtPointer n, XtPointer) { ++*static_cast<int*>(n); }, &saves);
    show();
    XSetInputFocus(app.display, XtWindow(app.shell), RevertToParent, CurrentTime);
    settle();
    const KeyCode ctrl = XKeysymToKeycode(app.display, XK_Control_L);
    const KeyCode s_key = XKeysymToKeycode(app.display, XK_s);
    int expected = 0;
    for (Widget target : {m, editable, read_only}) {
        SCOPED_TRACE(XtName(target));
        Position x = 0, y = 0;
        XtTranslateCoords(target, 20, 20, &x, &y);
        XTestFakeMotionEvent(app.display, -1, x, y, 0);
        XTestFakeButtonEvent(app.display, 2, True, 0);
        XTestFakeButtonEvent(app.display, 2, False, 0);
        XFlush(app.display);
        settle();
        XTestFakeKeyEvent(app.display, ctrl, True, 0);
        XTestFakeKeyEvent(app.display, s_key, True, 0);
        XTestFakeKeyEvent(app.display, s_key, False, 0);
        XTestFakeKeyEvent(app.display, ctrl, False, 0);
        XFlush(app.display);
        ++expected;
        EXPECT_TRUE(run_until([&] { return saves == expected; })) << saves;
        expected = saves;
    }
    EXPECT_EQ(text_of(editable), "one two");
}

} // namespace
} // namespace vexa::widgets_test
