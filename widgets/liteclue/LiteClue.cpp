/* XcgLiteClue: pop-up help over watched widgets. */
#include "LiteClueP.h"

#include <X11/StringDefs.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/* One watched widget. */
struct liteClue_context_str {
    // The context is reached by casting a ListThread pointer to the context type, as first_context
    // and next_context do, so this link must stay at offset zero or those casts read the wrong
    // bytes.
    ListThread next; // first, so that a list link is the context
    Widget watched_w;
    XcgLiteClueWidget cw;
    // Set True only when XcgLiteClueAddWidget first links the context. While it is False,
    // Enter_event arms no timer, timeout_event shows nothing and Leave_event leaves the popup up.
    Boolean sensitive;
    // Allocated with malloc and NUL-terminated by XcgLiteClueAddWidget, so free_widget_context
    // releases it with std::free. It stays null when no text was given.
    char *text;
    int text_size; // int: a 16-bit count could turn negative
    // Each of these three slots holds at most one record, made with XtCalloc by
    // XcgLiteClueAddCallback on first use and released with XtFree. Null means no callback is
    // registered.
    XtCallbackRec *enter_notify_callback;
    XtCallbackRec *leave_notify_callback;
    XtCallbackRec *pre_post_callback;
};

LiteCluePart &part(XcgLiteClueWidget cw) { return cw->liteClue; }

/* ---- circular list ---- */

void xcgListInit(ListThread *head)
{
    // An empty list is a head linked to itself in both directions, and first_context tests exactly
    // that.
    head->forw = head;
    head->back = head;
}

/* Before the head means at the end. */
void xcgListInsertBefore(ListThread *element, ListThread *before)
{
    // The order matters: before->back->forw is written while before->back still names the old
    // tail, and only then is before->back moved. Swapping the last two lines would link the
    // element to itself.
    element->forw = before;
    element->back = before->back;
    before->back->forw = element;
    before->back = element;
}

// The element is left linked to itself, so a second removal only rewrites its own pointers and
// leaves the list untouched.
void xcgListRemove(ListThread *element)
{
    element->back->forw = element->forw;
    element->forw->back = element->back;
    element->forw = element;
    element->back = element;
}

liteClue_context_str *first_context(XcgLiteClueWidget cw)
{
    ListThread *head = &part(cw).widget_list;
    // Returns null on an empty list. Otherwise the first link is cast straight to its context.
    return head->forw == head ? nullptr : reinterpret_cast<liteClue_context_str *>(head->forw);
}

liteClue_context_str *next_context(XcgLiteClueWidget cw, liteClue_context_str *ctx)
{
    ListThread *n = ctx->next.forw;
    // Returns null once the walk comes back around to the head, so callers loop until null.
    return n == &part(cw).widget_list ? nullptr : reinterpret_cast<liteClue_context_str *>(n);
}

liteClue_context_str *find_watched_widget(XcgLiteClueWidget cw, Widget watched)
{
    // Linear search that returns the first match. XcgLiteClueAddWidget reuses a found context, so
    // each watched widget has at most one.
    for (liteClue_context_str *c = first_context(cw); c != nullptr; c = next_context(cw, c))
        if (c->watched_w == watched)
            return c;
    return nullptr;
}

/* A callback may delete the widget it was called for. */
bool still_watched(XcgLiteClueWidget cw, const liteClue_context_str *ctx)
{
    // Compares addresses only and never reads through ctx. This lets callers test a context that a
    // user callback may already have freed.
    for (liteClue_context_str *c = first_context(cw); c != nullptr; c = next_context(cw, c))
        if (c == ctx)
            return true;
    return false;
}

liteClue_context_str *alloc_liteClue_context()
{
    // XtCalloc zeroes the block, so text, all three callbacks and text_size start null or zero and
    // sensitive starts False.
    auto *ctx = reinterpret_cast<liteClue_context_str *>(XtCalloc(1, sizeof(liteClue_context_str)));
    xcgListInit(&ctx->next);
    return ctx;
}

liteClue_context_str *alloc_link_liteClue_context(XcgLiteClueWidget cw)
{
    liteClue_context_str *ctx = alloc_liteClue_context();
    // Inserting before the head appends at the tail, so the list keeps the order in which widgets
    // were added.
    xcgListInsertBefore(&ctx->next, &part(cw).widget_list);
    ctx->cw = cw;
    return ctx;
}

void free_widget_context(liteClue_context_str *ctx)
{
    // Unlinks before freeing, so no list walk reaches the freed block. Each buffer goes back to
    // its own allocator: malloc'd text to std::free, and XtCalloc'd records and the context to
    // XtFree.
    xcgListRemove(&ctx->next);
    ctx->sensitive = False;
    std::free(ctx->text);
    XtFree(reinterpret_cast<char *>(ctx->enter_notify_callback));
    XtFree(reinterpret_cast<char *>(ctx->leave_notify_callback));
    XtFree(reinterpret_cast<char *>(ctx->pre_post_callback));
    XtFree(reinterpret_cast<char *>(ctx));
}

/* Bytes of `text` to take: `size` of them, 0 or less meaning all, never
 * past the text's end. */
int text_length(const char *text, int size)
{
    if (text == nullptr)
        return 0;
    // strnlen caps the count at the real string end. For "hello": size 3 gives 3, size 10 gives 5,
    // and size 0 or -1 gives 5.
    return static_cast<int>(size > 0 ? strnlen(text, static_cast<size_t>(size)) : std::strlen(text));
}

/* ---- fonts and graphics context ---- */

Boolean string_to_FontSet(Widget w, const char *name, XFontSet *out)
{
    XrmValue from;
    XrmValue to;
    // The size counts the trailing NUL of the font name.
    from.size = static_cast<unsigned>(std::strlen(name) + 1);
    from.addr = const_cast<XPointer>(name);
    to.size = sizeof(XFontSet);
    to.addr = reinterpret_cast<XPointer>(out);
    // Runs the Xt String-to-FontSet converter and stores the result directly into *out. It returns
    // False if conversion fails.
    return XtConvertAndStore(w, XtRString, &from, XtRFontSet, &to);
}

void compute_font_info(XcgLiteClueWidget cw)
{
    LiteCluePart &lc = part(cw);
    // Falls back to the "fixed" font when the fontset resource gave nothing.
    if (lc.fontset == nullptr)
        string_to_FontSet(reinterpret_cast<Widget>(cw), "fixed", &lc.fontset);
    // With no fontset the font metrics stay unset. Enter_event and XcgLiteCluePopup check fontset
    // and refuse to show anything.
    if (lc.fontset == nullptr) {
        std::fprintf(stderr, "LiteClue: can not find resource font nor fallback fixed font\n");
        return;
    }
    XRectangle ink;
    XRectangle logical;
    // Measures the single character "1" to get a per-character width. Height and baseline come
    // from the same logical rectangle.
    XmbTextExtents(lc.fontset, "1", 1, &ink, &logical);
    lc.font_width = logical.width;
    lc.font_height = logical.height;
    // logical.y is the negative offset from the baseline up to the top, so negating it gives the
    // ascent. For example, y = -10 makes font_baseline 10.
    lc.font_baseline = static_cast<Dimension>(-logical.y);
}

void create_GC(XcgLiteClueWidget cw)
{
    LiteCluePart &lc = part(cw);
    Widget w = reinterpret_cast<Widget>(cw);
    // The old shared GC is released before a new one is requested, so each call holds exactly one.
    // Initialize nulls text_GC so the first call skips this release.
    if (lc.text_GC != nullptr)
        XtReleaseGC(w, lc.text_GC);
    XGCValues values;
    values.foreground = lc.foreground;
    values.background = cw->core.background_pixel;
    values.fill_style = FillSolid;
    lc.text_GC = XtGetGC(w, GCForeground | GCBackground | GCFillStyle, &values);
}

bool wrong_widget(Widget w, const char *function)
{
    // Returns true, after a message on stderr, for a null widget or one of another class. Every
    // public entry point returns early on true.
    if (w != nullptr && XtClass(w) == xcgLiteClueWidgetClass)
        return false;
    std::fprintf(stderr, "Wrong class of widget passed to %s\n", function);
    std::fflush(stderr);
    return true;
}

/* ---- showing and hiding ---- */

void remove_timer(XcgLiteClueWidget cw)
{
    // interval_id 0 is the marker for "no timer pending"; timeout_event clears it the same way
    // when a timer fires.
    if (part(cw).interval_id != 0) {
        XtRemoveTimeOut(part(cw).interval_id);
        part(cw).interval_id = 0;
    }
}

void pop_down(XcgLiteClueWidget cw, Time when)
{
    XtPopdown(reinterpret_cast<Widget>(cw));
    part(cw).HelpIsUp = False;
    // The pop-down time is recorded so Enter_event can show the next clue without delay if the
    // pointer enters soon after.
    part(cw).HelpPopDownTime = when;
}

void draw_text(XcgLiteClueWidget cw)
{
    const LiteCluePart &lc = part(cw);
    Widget w = reinterpret_cast<Widget>(cw);
    // Skips drawing when the shell has no window yet, no font is loaded, or there is no text.
    if (!XtIsRealized(w) || lc.fontset == nullptr || lc.shown_size <= 0)
        return;
    // Text is drawn 2 pixels in from the left and top. This matches the 4 pixels that show_popup
    // adds to each dimension, leaving a 2-pixel margin per side. The image-string call also fills
    // the background behind the glyphs.
    XmbDrawImageString(XtDisplay(w), XtWindow(w), lc.fontset, lc.text_GC, 2, lc.font_baseline + 2, lc.shown_text,
                       lc.shown_size);
}

void show_popup(XcgLiteClueWidget cw, Position x, Position y, const char *text, int size)
{
    LiteCluePart &lc = part(cw);
    Widget w = reinterpret_cast<Widget>(cw);
    // The popup is placed 4 pixels right of and below the requested point.
    Position px = static_cast<Position>(x + 4);
    const Position py = static_cast<Position>(y + 4);

    // Any popup already up is taken down first, and its time is recorded.
    if (lc.HelpIsUp)
        pop_down(cw, XtLastTimestampProcessed(XtDisplay(w)));

    // Keep a copy: the caller's text may go away, and Expose redraws it.
    std::free(lc.shown_text);
    // One extra byte is kept for the NUL. Size 5 allocates 6 bytes, and size 0 still allocates 1.
    lc.shown_text = static_cast<char *>(std::malloc(static_cast<size_t>(size) + 1));
    // If the allocation fails, nothing is shown and shown_size stays 0, so Redisplay draws
    // nothing.
    if (lc.shown_text == nullptr) {
        lc.shown_size = 0;
        return;
    }
    if (size > 0)
        std::memcpy(lc.shown_text, text, static_cast<size_t>(size));
    lc.shown_text[size] = '\0';
    lc.shown_size = size;

    XRectangle ink;
    XRectangle logical;
    XmbTextExtents(lc.fontset, lc.shown_text, size, &ink, &logical);
    // The popup is 4 pixels wider than the measured text and 4 pixels taller than the font height.
    XtResizeWidget(w, static_cast<Dimension>(logical.width + 4), static_cast<Dimension>(lc.font_height + 4),
                   cw->core.border_width);

    const int screen_width = WidthOfScreen(XtScreen(w));
    // Clamps to the right screen edge. On a 1280-pixel screen, a 200-pixel popup at px 1200
    // overflows, so px becomes 1280-200-4 = 1076. A popup wider than the screen gives a negative
    // px, which the next test raises to 1.
    if (px + cw->core.width > screen_width)
        px = static_cast<Position>(screen_width - cw->core.width - 4);
    if (px <= 1)
        px = 1;
    XtMoveWidget(w, px, py);
    // XtGrabNone leaves pointer and keyboard input with the application.
    XtPopup(w, XtGrabNone);
    lc.HelpIsUp = True;
    // Draws at once rather than waiting for an Expose event. Redisplay repaints from shown_text
    // later.
    draw_text(cw);
}

/* ---- timer and event handlers ---- */

void timeout_event(XtPointer client_data, XtIntervalId *)
{
    auto *ctx = static_cast<liteClue_context_str *>(client_data);
    XcgLiteClueWidget cw = ctx->cw;
    // A zero id means the timer was cancelled (by remove_timer) after it was queued, so nothing is
    // shown.
    if (part(cw).interval_id == 0)
        return;
    // Cleared before any callback runs, so a later Enter_event can arm a fresh timer.
    part(cw).interval_id = 0;
    if (!ctx->sensitive)
        return;

    Widget watched = ctx->watched_w;
    Dimension height = 0;
    XtVaGetValues(watched, XtNheight, &height, nullptr);
    Position corner_x = 0;
    Position corner_y = 0;
    // Translates the watched widget's bottom-left corner to root coordinates, so by default the
    // clue appears just below the widget.
    XtTranslateCoords(watched, 0, static_cast<Position>(height), &corner_x, &corner_y);

    Boolean doit = True;
    Boolean modified = False;
    char *override_text = nullptr;
    Position loc_x = corner_x;
    Position loc_y = corner_y;
    // The pre-post callback can veto the popup through doit. When it sets modified, its
    // override_text and location are used instead.
    if (ctx->pre_post_callback != nullptr) {
        XgcLiteClueprePostCallbackStruct data;
        data.reason = XgcLiteClueprePostReason;
        data.event = XtLastEventProcessed(XtDisplay(watched));
        data.doit = &doit;
        data.modified = &modified;
        data.override_text = &override_text;
        data.popup_x_loc = &loc_x;
        data.popup_y_loc = &loc_y;
        ctx->pre_post_callback->callback(watched, ctx->pre_post_callback->closure, &data);
        // The callback may have removed this context, for example through XcgLiteClueDeleteWidget.
        // Nothing may read ctx after that.
        if (!still_watched(cw, ctx))
            return;
    }
    if (!doit)
        return;
    const char *text = ctx->text;
    int size = ctx->text_size;
    // The location is taken from the callback only when modified is set. A null override_text
    // keeps the widget's own text.
    if (modified) {
        if (override_text != nullptr) {
            text = override_text;
            size = static_cast<int>(std::strlen(override_text));
        }
        corner_x = loc_x;
        corner_y = loc_y;
    }
    show_popup(cw, corner_x, corner_y, text, size);
}

void call_crossing_callback(XtCallbackRec *callback, Widget watched, int reason, XEvent *event)
{
    // Fills the reason and the triggering event, then calls the user's procedure with the watched
    // widget and its closure.
    XgcAnyCallbackStruct data;
    data.reason = reason;
    data.event = event;
    callback->callback(watched, callback->closure, &data);
}

void Enter_event(Widget, XtPointer client_data, XEvent *event, Boolean *)
{
    auto *ctx = static_cast<liteClue_context_str *>(client_data);
    XcgLiteClueWidget cw = ctx->cw;
    // The enter callback runs before the sensitivity test, so it fires even for insensitive
    // contexts.
    if (ctx->enter_notify_callback != nullptr) {
        call_crossing_callback(ctx->enter_notify_callback, ctx->watched_w, XgcLiteClueEnterNotifyReason, event);
        if (!still_watched(cw, ctx))
            return;
    }
    LiteCluePart &lc = part(cw);
    // No timer is armed if the context is insensitive, no font is loaded, a timer is already
    // pending, or the crossing comes from a grab or ungrab rather than normal pointer motion.
    if (!ctx->sensitive || lc.fontset == nullptr || lc.interval_id != 0 || event->xcrossing.mode != NotifyNormal)
        return;
    // Server times are 32-bit and wrap.
    const std::uint32_t since_popdown = static_cast<std::uint32_t>(event->xcrossing.time - lc.HelpPopDownTime);
    // A negative waitPeriod is treated as no delay.
    unsigned long delay = lc.waitPeriod > 0 ? static_cast<unsigned long>(lc.waitPeriod) : 0;
    // Re-entering soon after a pop-down shows the clue immediately, and a negative
    // cancelWaitPeriod turns this off. With the defaults of 500 and 2000, an enter 1500 ms after
    // pop-down gives delay 0, and one 2500 ms after gives 500.
    if (lc.cancelWaitPeriod >= 0 && since_popdown <= static_cast<std::uint32_t>(lc.cancelWaitPeriod))
        delay = 0;
    // The timer carries ctx, so timeout_event knows which widget and text to show.
    lc.interval_id = XtAppAddTimeOut(XtWidgetToApplicationContext(ctx->watched_w), delay, timeout_event, ctx);
}

void Leave_event(Widget, XtPointer client_data, XEvent *event, Boolean *)
{
    auto *ctx = static_cast<liteClue_context_str *>(client_data);
    XcgLiteClueWidget cw = ctx->cw;
    // The pending timer is cancelled first, before any callback can remove the context it refers
    // to.
    remove_timer(cw);
    if (ctx->leave_notify_callback != nullptr) {
        call_crossing_callback(ctx->leave_notify_callback, ctx->watched_w, XgcLiteClueLeaveNotifyReason, event);
        if (!still_watched(cw, ctx))
            return;
    }
    if (ctx->sensitive && part(cw).HelpIsUp)
        pop_down(cw, event->type == ButtonPress ? event->xbutton.time : event->xcrossing.time);
}

/* A watched widget destroyed without XcgLiteClueDeleteWidget: forget it, so
 * that no handler or timer refers to it later. */
void watched_destroyed(Widget, XtPointer client_data, XtPointer)
{
    auto *ctx = static_cast<liteClue_context_str *>(client_data);
    // Cancels the shell's pending timer whichever context armed it, since a timer armed for this
    // context would otherwise fire with the freed pointer.
    remove_timer(ctx->cw);
    free_widget_context(ctx);
}

void unwatch(liteClue_context_str *ctx)
{
    Widget watched = ctx->watched_w;
    // Mask, procedure and closure must match the XtAddEventHandler and XtAddCallback calls in
    // XcgLiteClueAddWidget exactly, or Xt finds nothing to remove.
    XtRemoveEventHandler(watched, EnterWindowMask, False, Enter_event, ctx);
    XtRemoveEventHandler(watched, LeaveWindowMask | ButtonPressMask, False, Leave_event, ctx);
    XtRemoveCallback(watched, XtNdestroyCallback, watched_destroyed, ctx);
    free_widget_context(ctx);
}

/* ---- class methods ---- */

void Initialize(Widget, Widget new_w, ArgList, Cardinal *)
{
    auto cw = reinterpret_cast<XcgLiteClueWidget>(new_w);
    LiteCluePart &lc = part(cw);
    // text_GC is nulled before create_GC, which releases any non-null GC it finds.
    lc.text_GC = nullptr;
    lc.HelpIsUp = False;
    lc.HelpPopDownTime = 0;
    lc.interval_id = 0;
    lc.shown_text = nullptr;
    lc.shown_size = 0;
    // The list must be empty and self-linked before any XcgLiteClueAddWidget call walks or appends
    // to it.
    xcgListInit(&lc.widget_list);
    compute_font_info(cw);
    create_GC(cw);
}

Boolean setValues(Widget current, Widget, Widget new_w, ArgList, Cardinal *)
{
    auto old_cw = reinterpret_cast<XcgLiteClueWidget>(current);
    auto cw = reinterpret_cast<XcgLiteClueWidget>(new_w);
    // Only a change of foreground or background needs a new GC.
    if (part(old_cw).foreground != part(cw).foreground || old_cw->core.background_pixel != cw->core.background_pixel)
        create_GC(cw);
    // Returns False, so Xt does not request a redisplay for the change.
    return False;
}

void Redisplay(Widget w, XEvent *, Region)
{
    auto cw = reinterpret_cast<XcgLiteClueWidget>(w);
    // Expose events on the shell repaint the stored copy of the shown text.
    if (part(cw).HelpIsUp)
        draw_text(cw);
}

void Destroy(Widget w)
{
    auto cw = reinterpret_cast<XcgLiteClueWidget>(w);
    LiteCluePart &lc = part(cw);
    // The timer goes first, because its client data is a context that the loop below frees.
    remove_timer(cw);
    // The head is re-read on each pass because unwatch unlinks the context it is given. This stops
    // event handlers on watched widgets that outlive the shell from calling back with freed
    // contexts.
    while (liteClue_context_str *ctx = first_context(cw))
        unwatch(ctx);
    std::free(lc.shown_text);
    lc.shown_text = nullptr;
    if (lc.text_GC != nullptr)
        XtReleaseGC(w, lc.text_GC);
    lc.text_GC = nullptr;
}

#define LC_OFFSET(field) XtOffsetOf(LiteClueRec, liteClue.field)

// waitPeriod and cancelWaitPeriod are milliseconds, since Enter_event passes them to
// XtAppAddTimeOut and compares them with server timestamps.
XtResource LC_resources[] = {
    {const_cast<String>(XtNforeground), const_cast<String>(XtCForeground), const_cast<String>(XtRPixel), sizeof(Pixel),
     LC_OFFSET(foreground), const_cast<String>(XtRString), const_cast<char *>("black")},
    {const_cast<String>(XtNfontSet), const_cast<String>(XtCFontSet), const_cast<String>(XtRFontSet), sizeof(XFontSet),
     LC_OFFSET(fontset), const_cast<String>(XtRString),
     const_cast<char *>("-adobe-new century schoolbook-bold-r-normal-*-12-*")},
    {const_cast<String>(XgcNwaitPeriod), const_cast<String>(XgcCWaitPeriod), const_cast<String>(XtRInt), sizeof(int),
     LC_OFFSET(waitPeriod), const_cast<String>(XtRString), const_cast<char *>("500")},
    {const_cast<String>(XgcNcancelWaitPeriod), const_cast<String>(XgcCCancelWaitPeriod), const_cast<String>(XtRInt),
     sizeof(int), LC_OFFSET(cancelWaitPeriod), const_cast<String>(XtRString), const_cast<char *>("2000")},
};

} // namespace

extern "C" {

// The class is based on overrideShell, so the window manager does not decorate or place the popup.
// Destroy, Redisplay and setValues above are its own methods.
LiteClueClassRec xcgLiteClueClassRec = {
    {
        /* superclass */ reinterpret_cast<WidgetClass>(&overrideShellClassRec),
        /* class_name */ const_cast<String>("XcgLiteClue"),
        /* widget_size */ sizeof(LiteClueRec),
        /* class_initialize */ nullptr,
        /* class_part_initialize */ nullptr,
        /* class_inited */ False,
        /* initialize */ Initialize,
        /* initialize_hook */ nullptr,
        /* realize */ XtInheritRealize,
        /* actions */ nullptr,
        /* num_actions */ 0,
        /* resources */ LC_resources,
        /* num_resources */ XtNumber(LC_resources),
        /* xrm_class */ NULLQUARK,
        /* compress_motion */ True,
        /* compress_exposure */ XtExposeNoCompress,
        /* compress_enterleave */ True,
        /* visible_interest */ False,
        /* destroy */ Destroy,
        /* resize */ XtInheritResize,
        /* expose */ Redisplay,
        /* set_values */ setValues,
        /* set_values_hook */ nullptr,
        /* set_values_almost */ XtInheritSetValuesAlmost,
        /* get_values_hook */ nullptr,
        /* accept_focus */ nullptr,
        /* version */ XtVersion,
        /* callback_private */ nullptr,
        /* tm_table */ XtInheritTranslations,
        /* query_geometry */ XtInheritQueryGeometry,
        /* display_accelerator */ XtInheritDisplayAccelerator,
        /* extension */ nullptr,
    },
    {
        /* geometry_manager */ XtInheritGeometryManager,
        /* change_managed */ XtInheritChangeManaged,
        /* insert_child */ XtInheritInsertChild,
        /* delete_child */ XtInheritDeleteChild,
        /* extension */ nullptr,
    },
    {/* extension */ nullptr},
    {/* extension */ nullptr},
    {/* unused */ 0},
};

WidgetClass xcgLiteClueWidgetClass = reinterpret_cast<WidgetClass>(&xcgLiteClueClassRec);

// The fifth argument is ignored. A new watched widget gets a context, handlers and a destroy
// callback. A known widget gets its text replaced when text is non-null, and keeps its old text
// when text is null.
void XcgLiteClueAddWidget(Widget w, Widget watched, const char *text, int size, int)
{
    if (wrong_widget(w, "XcgLiteClueAddWidget") || watched == nullptr)
        return;
    auto cw = reinterpret_cast<XcgLiteClueWidget>(w);
    liteClue_context_str *ctx = find_watched_widget(cw, watched);
    const bool is_new = ctx == nullptr;
    if (is_new) {
        ctx = alloc_link_liteClue_context(cw);
        ctx->watched_w = watched;
    } else if (text != nullptr) {
        std::free(ctx->text);
        ctx->text = nullptr;
        ctx->text_size = 0;
    }
    // This holds for every new context and for a known widget whose text was just cleared. If
    // malloc fails, text stays null and text_size stays 0.
    if (text != nullptr && ctx->text == nullptr) {
        const int length = text_length(text, size);
        ctx->text = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
        if (ctx->text != nullptr) {
            std::memcpy(ctx->text, text, static_cast<size_t>(length));
            ctx->text[length] = '\0';
            ctx->text_size = length;
        }
    }
    // Handlers are added only once per watched widget, so repeated calls never register
    // duplicates.
    if (is_new) {
        XtAddEventHandler(watched, EnterWindowMask, False, Enter_event, ctx);
        XtAddEventHandler(watched, LeaveWindowMask | ButtonPressMask, False, Leave_event, ctx);
        XtAddCallback(watched, XtNdestroyCallback, watched_destroyed, ctx);
        ctx->sensitive = True;
    }
}

void XcgLiteClueAddCallback(Widget w, Widget watched, const char *name, XtCallbackProc proc, XtPointer closure)
{
    if (wrong_widget(w, "XcgLiteClueAddCallback"))
        return;
    liteClue_context_str *ctx = find_watched_widget(reinterpret_cast<XcgLiteClueWidget>(w), watched);
    // Nothing happens for a widget that was never added with XcgLiteClueAddWidget.
    if (ctx == nullptr || watched == nullptr)
        return;
    XtCallbackRec **slot = nullptr;
    if (name != nullptr && std::strcmp(name, XgcNenterNotifyCallback) == 0)
        slot = &ctx->enter_notify_callback;
    else if (name != nullptr && std::strcmp(name, XgcNleaveNotifyCallback) == 0)
        slot = &ctx->leave_notify_callback;
    else if (name != nullptr && std::strcmp(name, XgcNprePostCallback) == 0)
        slot = &ctx->pre_post_callback;
    if (slot == nullptr) {
        XtWarning("XcgLiteClueAddCallback: callback not supported\n");
        return;
    }
    // One record per slot: a second registration under the same name overwrites the procedure and
    // closure.
    if (*slot == nullptr)
        *slot = reinterpret_cast<XtCallbackRec *>(XtCalloc(1, sizeof(XtCallbackRec)));
    (*slot)->callback = proc;
    (*slot)->closure = closure;
}

char *XcgLiteClueGetHelpString(Widget w, Widget watched)
{
    if (wrong_widget(w, "XcgLiteClueGetHelpString") || watched == nullptr)
        return nullptr;
    liteClue_context_str *ctx = find_watched_widget(reinterpret_cast<XcgLiteClueWidget>(w), watched);
    if (ctx == nullptr || ctx->text == nullptr)
        return nullptr;
    // strdup returns a fresh copy, which the caller releases with free.
    return strdup(ctx->text);
}

void XcgLiteCluePopup(Widget w, Position x, Position y, const char *text, Dimension size)
{
    if (wrong_widget(w, "XcgLiteCluePopup"))
        return;
    auto cw = reinterpret_cast<XcgLiteClueWidget>(w);
    if (text == nullptr || part(cw).fontset == nullptr)
        return;
    // Cancels any pending hover timer, so it cannot replace this popup when it fires.
    remove_timer(cw);
    // A size of 0 means the whole string.
    show_popup(cw, x, y, text, text_length(text, size));
}

void XcgLiteCluePopdown(Widget w)
{
    if (wrong_widget(w, "XcgLiteCluePopdown"))
        return;
    auto cw = reinterpret_cast<XcgLiteClueWidget>(w);
    if (part(cw).HelpIsUp)
        pop_down(cw, XtLastTimestampProcessed(XtDisplay(w)));
}

void XcgLiteClueDeleteWidget(Widget w, Widget watched)
{
    if (wrong_widget(w, "XcgLiteClueDeleteWidget"))
        return;
    auto cw = reinterpret_cast<XcgLiteClueWidget>(w);
    liteClue_context_str *ctx = find_watched_widget(cw, watched);
    if (ctx == nullptr || watched == nullptr)
        return;
    // Any pending timer is cancelled before the context goes away, since the timer may carry this
    // context.
    remove_timer(cw);
    unwatch(ctx);
}

void XcgLiteClueSetSensitive(Widget w, Widget watched, Boolean sensitive)
{
    if (wrong_widget(w, "XcgLiteClueSetSensitive"))
        return;
    auto cw = reinterpret_cast<XcgLiteClueWidget>(w);
    for (liteClue_context_str *c = first_context(cw); c != nullptr; c = next_context(cw, c))
        if (watched == nullptr || c->watched_w == watched)
            c->sensitive = sensitive;
}

Boolean XcgLiteClueGetSensitive(Widget w, Widget watched)
{
    if (wrong_widget(w, "XcgLiteClueGetSensitive"))
        return False;
    auto cw = reinterpret_cast<XcgLiteClueWidget>(w);
    // A null watched reports the first context's state. False is returned when there is no
    // matching context.
    liteClue_context_str *ctx = watched == nullptr ? first_context(cw) : find_watched_widget(cw, watched);
    return ctx != nullptr ? ctx->sensitive : False;
}

Boolean XcgLiteClueDispatchEvent(Widget w, XEvent *event)
{
    // Only EnterNotify and LeaveNotify events are handled. Anything else returns False without
    // checking the widget.
    if (event == nullptr || (event->type != EnterNotify && event->type != LeaveNotify))
        return False;
    if (wrong_widget(w, "XcgLiteClueDispatchEvent"))
        return False;
    auto cw = reinterpret_cast<XcgLiteClueWidget>(w);
    for (liteClue_context_str *c = first_context(cw); c != nullptr; c = next_context(cw, c)) {
        // Handles only insensitive watched widgets, whose crossing events Xt's own dispatch drops.
        // Sensitive ones already get these events through their registered handlers, so calling
        // again would handle them twice.
        if (XtWindow(c->watched_w) != event->xany.window || XtIsSensitive(c->watched_w))
            continue;
        Boolean go_on = True;
        if (event->type == EnterNotify)
            Enter_event(c->watched_w, c, event, &go_on);
        else
            Leave_event(c->watched_w, c, event, &go_on);
        // Returns True after the first matching watched widget has been handled.
        return True;
    }
    return False;
}

} // extern "C"
