// Scroll bars of the rendition text widget: the bars it makes in its
// scroll-source widget, their values after each change of the view, and the
// view's moves when the user drags them.
#include <Xm/RendTextP.h>
#include <Xm/NavigatorT.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrollFrameT.h>
#include <Xm/ScrolledW.h>
#include <Xm/TraitP.h>
#include <Xm/XmP.h>

#include <algorithm>

namespace {

// Called by the scroll frame when one of our bars moves; the bar is asked
// for its value through its navigator trait.
void SliderMove(Widget nav, XtPointer closure, XtPointer)
{
    TW tw = static_cast<TW>(static_cast<void*>(closure));
    if (!tw->text.output)
        return;
    XmRendTextOutputData d = tw->text.output->data;
    auto* trait = reinterpret_cast<XmNavigatorTrait>(XmeTraitGet(XtClass(nav), XmQTnavigator));
    if (!trait || !trait->getValue)
        return;
    XmNavigatorDataRec nd{};
    nd.valueMask = NavValue | NavDimMask;
    trait->getValue(nav, &nd);
    if (_XmRendTextVertical(tw)) {
        // The horizontal bar picks the first column, the vertical one scrolls down it.
        if (nav == d->hbar && !d->ignorehbar) {
            int line = std::clamp(nd.value.x, 0, std::max(0, tw->text.total_lines - 1));
            tw->text.hsbar_scrolling = True;
            _XmRendTextSetTopCharacter(w_of(tw), RT_LT_POS(tw->text.line_table[line]));
            tw->text.hsbar_scrolling = False;
        } else if (nav == d->vbar && !d->ignorevbar) {
            tw->text.vsbar_scrolling = True;
            _XmRendTextChangeVOffset(tw, nd.value.y - d->voffset);
            tw->text.vsbar_scrolling = False;
        }
        return;
    }
    if (nav == d->hbar && !d->ignorehbar) {
        tw->text.hsbar_scrolling = True;
        _XmRendTextChangeHOffset(tw, nd.value.x - d->hoffset);
        tw->text.hsbar_scrolling = False;
    } else if (nav == d->vbar && !d->ignorevbar) {
        int line = std::clamp(nd.value.y, 0, std::max(0, tw->text.total_lines - 1));
        tw->text.vsbar_scrolling = True;
        _XmRendTextSetTopCharacter(w_of(tw), RT_LT_POS(tw->text.line_table[line]));
        tw->text.vsbar_scrolling = False;
    }
}

void ScrollSourceDestroyed(Widget, XtPointer closure, XtPointer)
{
    // The bars die with their parent; never touch either again.
    TW tw = static_cast<TW>(static_cast<void*>(closure));
    XmRendTextOutputData d = tw->text.output->data;
    d->vbar = d->hbar = nullptr;
    tw->text.scroll_source_widget = nullptr;
}

void BarDestroyed(Widget bar, XtPointer closure, XtPointer)
{
    TW tw = static_cast<TW>(static_cast<void*>(closure));
    XmRendTextOutputData d = tw->text.output->data;
    if (d->vbar == bar)
        d->vbar = nullptr;
    if (d->hbar == bar)
        d->hbar = nullptr;
}

// A new range and value for one of our bars. A value that moves while the
// bar is not the one driving the view is reported through the bar's
// value-changed callback, as a scroll bar reports its own moves: whoever
// listens to the bar (the application keeping panes in step, say) learns
// of scrolls by keys, the wheel or the program too. Our own slider-move
// handler ignores the report.
void set_bar(TW tw, Widget bar, bool vertical, int value, int maximum, int slider, int inc, int page)
{
    if (!bar || bar->core.being_destroyed)
        return;
    XmRendTextOutputData d = tw->text.output->data;
    maximum = std::max(maximum, 1);
    slider = std::clamp(slider, 1, maximum);
    value = std::clamp(value, 0, maximum - slider);
    Boolean& ignore = vertical ? d->ignorevbar : d->ignorehbar;
    const bool driving = vertical ? tw->text.vsbar_scrolling : tw->text.hsbar_scrolling;
    int old_value = value;
    XtVaGetValues(bar, XmNvalue, &old_value, nullptr);
    ignore = True;
    XtVaSetValues(bar, XmNminimum, 0, XmNmaximum, maximum, XmNsliderSize, slider, XmNvalue, value, XmNincrement,
                  std::max(1, inc), XmNpageIncrement, std::max(1, page), nullptr);
    if (value != old_value && !driving) {
        XmScrollBarCallbackStruct cb{};
        cb.reason = XmCR_VALUE_CHANGED;
        cb.value = value;
        XtCallCallbacks(bar, XmNvalueChangedCallback, &cb);
    }
    ignore = False;
}

// The bar that counts lines: the slider covers the lines that fit; the
// range grows when the view runs past the last line.
void lines_bar(TW tw, Widget bar, bool vertical_bar)
{
    XmRendTextOutputData d = tw->text.output->data;
    int size = std::max(1, d->number_lines);
    int maximum = std::max(tw->text.total_lines, tw->text.top_line + size);
    set_bar(tw, bar, vertical_bar, tw->text.top_line, maximum, size, 1, std::max(1, size - 1));
}

// The bar that scrolls along the lines in pixels, over the longest visible line.
void offset_bar(TW tw, Widget bar, bool vertical_bar)
{
    XmRendTextOutputData d = tw->text.output->data;
    int inner = vertical_bar ? int(tw->core.height) - d->topmargin - d->bottommargin
                             : int(tw->core.width) - d->leftmargin - d->rightmargin;
    inner = std::max(1, inner);
    int offset = vertical_bar ? d->voffset : d->hoffset;
    int longest = _XmRendTextLongestVisibleLine(tw);
    int range = std::max(1, std::max(longest, offset + std::min(inner, longest)));
    if (vertical_bar)
        d->scrollheight = range;
    else
        d->scrollwidth = range;
    // Down a column the bar steps by a pixel and pages by its slider, as
    // XmText's does.
    int slider = std::min(inner, range);
    if (vertical_bar)
        set_bar(tw, bar, true, offset, range, slider, 1, slider);
    else
        set_bar(tw, bar, false, offset, range, slider, d->averagecharwidth, inner);
}

bool bars_may_change(TW tw, Widget bar)
{
    return bar && tw->text.disable_depth == 0 && !tw->core.being_destroyed && _XmRendTextSourceIsScrolledWindow(tw);
}

} // namespace

extern "C" {

void _XmRendTextCreateScrollBars(XmRendTextWidget tw)
{
    XmRendTextOutputData d = tw->text.output->data;
    Widget ssw = tw->text.scroll_source_widget;
    if (!ssw)
        ssw = tw->text.scroll_source_widget = XtParent(w_of(tw));
    XtAddCallback(ssw, XmNdestroyCallback, ScrollSourceDestroyed, tw);
    auto* trait = reinterpret_cast<XmScrollFrameTrait>(XmeTraitGet(XtClass(ssw), XmQTscrollFrame));
    if (!trait || trait->getInfo(ssw, nullptr, nullptr, nullptr)) {
        if (ssw == XtParent(w_of(tw)) && XmIsScrolledWindow(ssw)) {
            unsigned char policy = XmAUTOMATIC;
            XtVaGetValues(ssw, XmNscrollingPolicy, &policy, nullptr);
            if (policy == XmAPPLICATION_DEFINED) {
                d->scrollvertical = d->scrollhorizontal = False;
                d->resizewidth = d->resizeheight = True;
            }
        }
        return;
    }
    trait->init(ssw, SliderMove, w_of(tw));
    Arg a[6];
    Cardinal n = 0;
    XtSetArg(a[n], XmNunitType, XmPIXELS);
    n++;
    XtSetArg(a[n], XmNshadowThickness, d->scrollbar_shadow_thickness);
    n++;
    XtSetArg(a[n], XmNtraversalOn, False);
    n++;
    XtSetArg(a[n], XmNhighlightThickness, 0);
    n++;
    if (d->scrollhorizontal) {
        XtSetArg(a[n], XmNorientation, XmHORIZONTAL);
        d->hbar = XtCreateWidget("HorScrollBar", xmScrollBarWidgetClass, ssw, a, n + 1);
        XtAddCallback(d->hbar, XmNdestroyCallback, BarDestroyed, tw);
        if (!d->wordwrap)
            XtManageChild(d->hbar);
    }
    if (d->scrollvertical) {
        XtSetArg(a[n], XmNorientation, XmVERTICAL);
        d->vbar = XtCreateWidget("VertScrollBar", xmScrollBarWidgetClass, ssw, a, n + 1);
        XtAddCallback(d->vbar, XmNdestroyCallback, BarDestroyed, tw);
        // One line never scrolls vertically: the bar exists but is not shown.
        if (tw->text.edit_mode != XmSINGLE_LINE_EDIT)
            XtManageChild(d->vbar);
    }
    if (XmIsScrolledWindow(ssw)) {
        unsigned char placement = XmBOTTOM_RIGHT;
        if (d->scrollleftside)
            placement = d->scrolltopside ? XmTOP_LEFT : XmBOTTOM_LEFT;
        else if (d->scrolltopside)
            placement = XmTOP_RIGHT;
        XtVaSetValues(ssw, XmNscrollBarPlacement, placement, nullptr);
    }
}

void _XmRendTextReleaseScrollBars(XmRendTextWidget tw)
{
    XmRendTextOutputData d = tw->text.output->data;
    Widget ssw = tw->text.scroll_source_widget;
    if (d->vbar)
        XtRemoveCallback(d->vbar, XmNdestroyCallback, BarDestroyed, tw);
    if (d->hbar)
        XtRemoveCallback(d->hbar, XmNdestroyCallback, BarDestroyed, tw);
    if (ssw)
        XtRemoveCallback(ssw, XmNdestroyCallback, ScrollSourceDestroyed, tw);
    if (ssw && !ssw->core.being_destroyed) {
        // The bars stay with their parent, but must no longer call us.
        auto* trait = reinterpret_cast<XmScrollFrameTrait>(XmeTraitGet(XtClass(ssw), XmQTscrollFrame));
        if (trait) {
            if (d->vbar)
                trait->removeNavigator(ssw, d->vbar);
            if (d->hbar)
                trait->removeNavigator(ssw, d->hbar);
        }
    }
}

Boolean _XmRendTextScrollable(XmRendTextWidget tw)
{
    XmRendTextOutputData d = tw->text.output->data;
    return (d->scrollvertical || d->scrollhorizontal) && _XmRendTextSourceIsScrolledWindow(tw);
}

void _XmRendTextChangeVSB(XmRendTextWidget tw)
{
    XmRendTextOutputData d = tw->text.output->data;
    if (!bars_may_change(tw, d->vbar))
        return;
    if (_XmRendTextVertical(tw))
        offset_bar(tw, d->vbar, true);
    else
        lines_bar(tw, d->vbar, true);
}

void _XmRendTextRedisplayVBar(XmRendTextWidget tw) { _XmRendTextChangeVSB(tw); }

void _XmRendTextChangeHSB(XmRendTextWidget tw)
{
    XmRendTextOutputData d = tw->text.output->data;
    if (!bars_may_change(tw, d->hbar))
        return;
    if (_XmRendTextVertical(tw))
        lines_bar(tw, d->hbar, false);
    else
        offset_bar(tw, d->hbar, false);
}

void _XmRendTextRedisplayHBar(XmRendTextWidget tw) { _XmRendTextChangeHSB(tw); }

} // extern "C"
