// Render attributes: the rendition of every block attribute, from the
// built-in defaults, from saved preferences and in tiny mode, read back in
// pixels from a real rendition text widget and compared with the same text
// drawn by Xlib in the expected font; saving, fallbacks and table changes.
#include "viewer_test_support.h"

#include "vexa_AnnotateGlyph.h"
#include "vexa_RenderAttribute.h"

#include <Xm/RendText.h>
#include <Xm/ScrolledW.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sstream>

using namespace viewertest;

namespace {

// Installed misc-fixed faces that serve as the expected fonts. BASE, BOLD and OBLIQUE are all 13
// pixels, so every probe line keeps the same height whichever of them a rendition takes; TINY is
// the 8-pixel face used in tiny mode.
const char BASE[] = "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1";
const char BOLD[] = "-misc-fixed-bold-r-normal--13-120-75-75-c-70-iso8859-1";
const char OBLIQUE[] = "-misc-fixed-medium-o-normal--13-120-75-75-c-70-iso8859-1";
const char TINY[] = "-misc-fixed-medium-r-normal--8-80-75-75-c-50-iso8859-1";
// Each probe line holds WORD and a newline, so line `code` starts at text position code * 7; for
// example, code 3 starts at 21.
const char WORD[] = "MMMMMM";

// What one attribute's line must look like.
struct Look {
    // A colour name resolved through named(), so the expectation is compared as a Pixel.
    const char *colour;
    // Full XLFD that expect() loads with XLoadQueryFont to draw the oracle; the name must exist on
    // the server.
    const char *font;
    // True when exactly one full-width foreground row is expected at or below the baseline; strike
    // means the same above it.
    bool underline;
    bool strike;
};

// Fresh preferences holding only `values` (nothing is read from a file).
void preferences(const std::map<std::string, std::string> &values)
{
    // Reset first so that nothing stored by an earlier test survives; each test starts from
    // exactly the map it passes.
    UserPreferenceManager::resetInstance();
    UserPreferenceManager *pm = UserPreferenceManager::getInstance(theApplication);
    for (const auto &[key, value] : values)
        pm->putStringResource(key.c_str(), value.c_str());
}

// configureRenditionCallback of the probe widget: it names the rendition tag for each line, so
// line N is drawn in the rendition of attribute code N - 1.
void tagOfLine(Widget, XtPointer, XtPointer call)
{
    auto *cbs = static_cast<XmRendTextRenditionCallbackStruct *>(call);
    // Lines are counted from 1. The empty line after the last newline has code
    // NUM_ATTRIBUTE_NAMES, which is out of range and falls back to the tag of code 0.
    int code = cbs->line - 1;
    *cbs->tag = (XmStringTag)DCL_Block::get_attribute_name(code < DCL_Block::NUM_ATTRIBUTE_NAMES ? code : 0);
    *cbs->found = True;
}

// A rendition text widget with the attributes' table, one line per
// attribute code, each line in that code's rendition.
class Probe {
public:
    // Builds a realized rendition text widget inside its own host shell, holding one WORD line per
    // attribute code and using the given table.
    explicit Probe(XmRenderTable table) : host("probe", 300, 320)
    {
        std::string text;
        for (int i = 0; i < DCL_Block::NUM_ATTRIBUTE_NAMES; ++i)
            text += std::string(WORD) + "\n";
        // The null-terminated callback list goes in at creation, so even the first draw already
        // uses per-line tags.
        XtCallbackRec cbs[] = {{tagOfLine, nullptr}, {nullptr, nullptr}};
        Widget sw = XtVaCreateManagedWidget("sw", xmScrolledWindowWidgetClass, host.baseWidget(), XmNscrollingPolicy,
                                            XmAPPLICATION_DEFINED, XmNscrollBarDisplayPolicy, XmSTATIC, nullptr);
        host.fill(sw);
        // The cursor is hidden and traversal is off, so no cursor or highlight pixels land in the
        // compared rows, where expect() would treat them as a foreign colour.
        text_ =
            XtVaCreateManagedWidget("rtext", xmRendTextWidgetClass, sw, XmNeditMode, XmMULTI_LINE_EDIT, XmNvalue,
                                    text.c_str(), XmNrenderTable, table, XmNcursorPositionVisible, False,
                                    XmNtraversalOn, False, XmNconfigureRenditionCallback, cbs, XmNrows, 14, nullptr);
        // Popping up realizes the widget, so XtWindow(text_) is valid as the drawable for the
        // oracle pixmap in expect().
        host.popup();
    }
    Widget widget() const { return text_; }

    // Checks line `code` against the look, pixel by pixel.
    void expect(int code, const Look &look)
    {
        SCOPED_TRACE("attribute code " + std::to_string(code) + " (" + DCL_Block::ATTRIBUTE_NAMES[code] + ")");
        Display *dpy = display();
        // The expected font supplies the compared area: WORD's width, and the rows from ascent
        // above the baseline to descent below it.
        XFontStruct *font = XLoadQueryFont(dpy, look.font);
        ASSERT_NE(font, nullptr) << look.font;
        const int width = XTextWidth(font, WORD, (int)std::strlen(WORD));
        const int ascent = font->ascent, descent = font->descent;
        // The oracle: the word drawn by Xlib in the expected font.
        Pixmap pm = XCreatePixmap(dpy, XtWindow(text_), (unsigned)width, (unsigned)(ascent + descent),
                                  (unsigned)DefaultDepth(dpy, DefaultScreen(dpy)));
        GC gc = XCreateGC(dpy, pm, 0, nullptr);
        XSetForeground(dpy, gc, 0);
        XFillRectangle(dpy, pm, gc, 0, 0, (unsigned)width, (unsigned)(ascent + descent));
        XSetForeground(dpy, gc, 1);
        XSetFont(dpy, gc, font->fid);
        XDrawString(dpy, pm, gc, 0, ascent, WORD, (int)std::strlen(WORD));
        auto oracle = vexa::xtest::read_pixels(dpy, pm, 0, 0, (unsigned)width, (unsigned)(ascent + descent));
        XFreeGC(dpy, gc);
        XFreePixmap(dpy, pm);
        XFreeFont(dpy, font);

        // Looks up the left edge and the baseline of line `code` from its first text position,
        // code * (6 + 1).
        Position x0 = 0, baseline = 0;
        ASSERT_TRUE(XmRendTextPosToXY(text_, (XmTextPosition)(code * (std::strlen(WORD) + 1)), &x0, &baseline));
        auto pixels = shot(text_);
        const Pixel fg = named(look.colour);
        Pixel bg = 0;
        XtVaGetValues(text_, XmNbackground, &bg, nullptr);
        int underlines = 0, strikes = 0;
        // The value r runs from -ascent up to descent - 1 relative to the baseline: negative rows
        // lie above the baseline, the others at or below it.
        for (int r = -ascent; r < descent; ++r) {
            const int y = baseline + r;
            int run = 0;
            for (int x = x0; x < x0 + width; ++x) {
                const Pixel p = pixels.at(x, y);
                // Every pixel must be exactly the foreground or the background. Any other value,
                // such as a blended edge or a cursor, fails at once with its coordinates.
                ASSERT_TRUE(p == fg || p == bg) << "foreign colour at " << x << "," << y;
                run += p == fg;
            }
            // A row that is foreground across the whole word is taken as a drawn line: an
            // underline at or below the baseline, a strike-through above it. Such a row skips the
            // glyph comparison, because the line covers the glyphs there.
            if (run == width) {
                (r >= 0 ? underlines : strikes) += 1;
                continue;
            }
            // Every other row must match the oracle column for column, which proves the widget
            // drew in the expected font and not just in the expected colour.
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(pixels.at(x0 + x, y) == fg, oracle.at(x, r + ascent) != 0)
                    << "glyph pixel " << x << " of row " << r << " differs from " << look.font;
        }
        // Exactly one line row of each kind, so a doubled line or a missing line fails.
        EXPECT_EQ(underlines, look.underline ? 1 : 0);
        EXPECT_EQ(strikes, look.strike ? 1 : 0);
    }

private:
    // The host owns the probe's shell and lives exactly as long as the Probe.
    Host host;
    Widget text_ = nullptr;
};

// Preferences naming installed faces, so each expected font is known. bold_italic_font is BOLD
// here, so a Bold and Italic style draws in BOLD.
const std::map<std::string, std::string> readableFonts = {{"base_font", BASE},
                                                          {"bold_font", BOLD},
                                                          {"italic_font", OBLIQUE},
                                                          {"bold_italic_font", BOLD},
                                                          {"tiny_font", TINY}};

// std::map::insert leaves existing keys alone, so a font the caller gives beats the readable
// default. Tests that want other fonts assign them after calling with().
std::map<std::string, std::string> with(std::map<std::string, std::string> values)
{
    values.insert(readableFonts.begin(), readableFonts.end());
    return values;
}

// With no attribute preferences, each code is drawn in its built-in colour, font and lines; looks
// is indexed by attribute code.
TEST(RenderAttributeLook, EveryAttributeFromTheDefaults)
{
    preferences(with({}));
    // The second argument is 0 for normal mode; the tiny-mode tests pass 1.
    RenderAttribute ra(theApplication, 0);
    Probe probe(ra.m_render_table);
    const Look looks[DCL_Block::NUM_ATTRIBUTE_NAMES] = {
        {"black", BASE, false, false}, {"navy", BASE, false, false}, {"red3", BOLD, false, false},
        {"blue3", BASE, true, false},  {"black", BASE, false, true}, {"navy", BASE, false, false},
        {"blue3", BASE, true, false},  {"black", BASE, false, true}, {"navy", BASE, false, false},
        {"navy", BASE, false, false},  {"navy", BASE, false, false}, {"green4", BOLD, false, false},
    };
    for (int code = 0; code < DCL_Block::NUM_ATTRIBUTE_NAMES; ++code)
        probe.expect(code, looks[code]);
    screenshot(probe.widget(), "render_attributes_defaults");
}

// Going by the expected looks, the attribute order is: default, unchanged, changed, inserted,
// deleted, changed_oid, inserted_moved, deleted_moved, padding, trailing, resolved_merge, merge.
TEST(RenderAttributeLook, EveryAttributeFromSavedPreferences)
{
    preferences(with({
        {"default*foreground", "gray30"},
        {"unchanged*foreground", "#00C000"},
        {"changed*foreground", "orange3"},
        {"changed*text_style", "Underline"},
        {"inserted*text_style", "None"},
        {"deleted*foreground", "magenta3"},
        {"deleted*text_style", "Bold|StrikeThru"},
        {"changed_oid*text_style", "xxItalicxx"},
        {"inserted_moved*text_style", "Bold | Italic | Underline | StrikeThru"},
        {"deleted_moved*text_style", "underline"},
        {"padding*foreground", "brown"},
        {"trailing*text_style", "StrikeThru"},
        {"resolved_merge*foreground", "cyan4"},
        {"resolved_merge*text_style", "Bold"},
        {"merge*text_style", "None"},
    }));
    // Per the expected looks: a saved style replaces the default style whole (inserted's "None"
    // drops its underline). Matching is case-sensitive ("underline" gives no line). A word inside
    // other text still counts ("xxItalicxx" gives oblique), and so do spaces around "|". Bold with
    // Italic draws in bold_italic_font, which is BOLD here.
    RenderAttribute ra(theApplication, 0);
    Probe probe(ra.m_render_table);
    const Look looks[DCL_Block::NUM_ATTRIBUTE_NAMES] = {
        {"gray30", BASE, false, false}, {"#00C000", BASE, false, false}, {"orange3", BASE, true, false},
        {"blue3", BASE, false, false},  {"magenta3", BOLD, false, true}, {"navy", OBLIQUE, false, false},
        {"blue3", BOLD, true, true},    {"black", BASE, false, false},   {"brown", BASE, false, false},
        {"navy", BASE, false, true},    {"cyan4", BOLD, false, false},   {"green4", BASE, false, false},
    };
    for (int code = 0; code < DCL_Block::NUM_ATTRIBUTE_NAMES; ++code)
        probe.expect(code, looks[code]);
}

// In tiny mode the saved style lines and colours still apply, but every line uses TINY, including
// the ones whose style asks for Bold.
TEST(RenderAttributeLook, TinyModeDrawsEveryAttributeInTheTinyFont)
{
    preferences(with({{"changed*text_style", "Bold | Underline"}, {"deleted*foreground", "orange3"}}));
    RenderAttribute ra(theApplication, 1);
    // Tiny mode reports neither bold nor italic as available, even though readable faces are
    // configured for both.
    EXPECT_FALSE(ra.isBoldFontAvailable());
    EXPECT_FALSE(ra.isItalicFontAvailable());
    Probe probe(ra.m_render_table);
    const Look looks[DCL_Block::NUM_ATTRIBUTE_NAMES] = {
        {"black", TINY, false, false}, {"navy", TINY, false, false},   {"red3", TINY, true, false},
        {"blue3", TINY, true, false},  {"orange3", TINY, false, true}, {"navy", TINY, false, false},
        {"blue3", TINY, true, false},  {"black", TINY, false, true},   {"navy", TINY, false, false},
        {"navy", TINY, false, false},  {"navy", TINY, false, false},   {"green4", TINY, false, false},
    };
    for (int code = 0; code < DCL_Block::NUM_ATTRIBUTE_NAMES; ++code)
        probe.expect(code, looks[code]);
    screenshot(probe.widget(), "render_attributes_tiny");
}

// Returns "(none)" for a missing key, so an absent preference can't be confused with an empty one.
std::string saved(const char *key)
{
    PLOX_CString value;
    if (!UserPreferenceManager::getInstance(theApplication)->getStringResource(key, value))
        return "(none)";
    return (const char *)value;
}

// Saving writes each font name, the background, and every attribute's foreground and style as
// style words. The values loaded from preferences (padding brown, inserted Bold) come back as
// loaded, and built-in defaults are written out too.
TEST(RenderAttributeSave, WritesFontsBackgroundColoursAndStyles)
{
    preferences(with({{"padding*foreground", "brown"}, {"inserted*text_style", "Bold"}}));
    RenderAttribute ra(theApplication, 0);
    ra.saveAttributePreferences();
    const std::map<std::string, std::string> expected = {
        {"base_font", BASE},
        {"bold_font", BOLD},
        {"italic_font", OBLIQUE},
        {"bold_italic_font", BOLD},
        {"background", "gray"},
        {"default*foreground", "black"},
        {"default*text_style", "None"},
        {"changed*foreground", "red3"},
        {"changed*text_style", "Bold"},
        {"inserted*foreground", "blue3"},
        {"inserted*text_style", "Bold"},
        {"deleted*text_style", "StrikeThru"},
        {"inserted_moved*text_style", "Underline"},
        {"padding*foreground", "brown"},
        {"merge*foreground", "green4"},
        {"merge*text_style", "Bold"},
        {"trailing*text_style", "None"},
    };
    for (const auto &[key, value] : expected)
        EXPECT_EQ(saved(key.c_str()), value) << key;
}

// In tiny mode, saving leaves every text_style key as it was: changed keeps "Underline" and
// deleted stays absent. Foregrounds are still written, both saved ones and built-in ones.
TEST(RenderAttributeSave, TinyModeWritesColoursButLeavesSavedStyles)
{
    preferences(with({{"changed*text_style", "Underline"}, {"merge*foreground", "orange3"}}));
    RenderAttribute ra(theApplication, 1);
    ra.saveAttributePreferences();
    EXPECT_EQ(saved("changed*text_style"), "Underline");
    EXPECT_EQ(saved("deleted*text_style"), "(none)");
    EXPECT_EQ(saved("merge*foreground"), "orange3");
    EXPECT_EQ(saved("inserted*foreground"), "blue3");
}

// The same bad colour name, used by two attributes and built into two objects, gives a single
// warning line. Each attribute falls back to its built-in colour.
TEST(RenderAttributeFallback, UnknownColourTakesTheDefaultWithOneWarning)
{
    preferences(with({{"changed*foreground", "no-such-colour-x1"}, {"inserted*foreground", "no-such-colour-x1"}}));
    std::string err = stderrOf([] {
        RenderAttribute first(theApplication, 0);
        RenderAttribute second(theApplication, 0);
        DCL_Block changed, inserted;
        changed.set_attribute(DCL_Block::CHANGED);
        inserted.set_attribute(DCL_Block::INSERTED);
        EXPECT_EQ(second.getRenditionFG(&changed), named("red3"));
        EXPECT_EQ(second.getRenditionFG(&inserted), named("blue3"));
    });
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("warning: colour \"no-such-colour-x1\""), std::string::npos) << err;
}

// The font (or font set) of a code's rendition, null when it has none.
XtPointer fontOf(RenderAttribute &ra, int code)
{
    XmRendition r = XmRenderTableGetRendition(ra.m_render_table, (XmStringTag)DCL_Block::ATTRIBUTE_NAMES[code]);
    XtPointer font = nullptr;
    Arg arg;
    XtSetArg(arg, XmNfont, &font);
    XmRenditionRetrieve(r, &arg, 1);
    XmRenditionFree(r);
    return font == (XtPointer)XmAS_IS ? nullptr : font;
}

std::string lowerCase(std::string text)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return text;
}

// The name the server gives the font of a code's rendition, in lower case.
std::string loadedFontName(RenderAttribute &ra, int code)
{
    XtPointer font = fontOf(ra, code);
    unsigned long atom = 0;
    if (!font || !XGetFontProperty((XFontStruct *)font, XA_FONT, &atom))
        return "";
    char *name = XGetAtomName(display(), (Atom)atom);
    std::string text = name ? name : "";
    XFree(name);
    return lowerCase(text);
}

// Font names the server lacks: each line is drawn in the installed face of
// the style its name asks for (medium, bold, oblique, and the small face in
// tiny mode), with nothing on standard error; traced fonts ("xkestrin" at
// level 3) list the names once.
TEST(RenderAttributeFallback, UnknownFontsTakeInstalledFacesOfTheirStyle)
{
    // The semicondensed misc-fixed faces that are expected to replace the unknown names, one per
    // style.
    const char medium[] = "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso8859-1";
    const char bold[] = "-misc-fixed-bold-r-semicondensed--13-120-75-75-c-60-iso8859-1";
    const char oblique[] = "-misc-fixed-medium-o-semicondensed--13-120-75-75-c-60-iso8859-1";
    auto values = with({{"inserted*text_style", "Italic"}});
    // Assigned after with(), because with() would otherwise keep the readable BASE, BOLD and
    // OBLIQUE under these keys. bold_italic_font stays BOLD, which is why the trace below lists
    // only three names.
    values["base_font"] = "-nobody-nofont-medium-r-normal--13-*";
    values["bold_font"] = "-nobody-nofont-bold-r-normal--13-*";
    values["italic_font"] = "-nobody-nofont-medium-i-normal--13-*";
    values["tiny_font"] = "-nobody-nofont-medium-r-normal-xs-*";
    preferences(values);
    // Fallback must be silent by default: the whole block, which includes a tiny-mode object drawn
    // in TINY, writes nothing to standard error.
    std::string err = stderrOf([&] {
        RenderAttribute ra(theApplication, 0);
        Probe probe(ra.m_render_table);
        probe.expect(DCL_Block::DEFAULT, {"black", medium, false, false});
        probe.expect(DCL_Block::INSERTED, {"blue3", oblique, false, false});
        // (Bold "M"s of this face touch: no pixel comparison for them.)
        EXPECT_EQ(loadedFontName(ra, DCL_Block::CHANGED), bold);
        RenderAttribute tiny(theApplication, 1);
        Probe small(tiny.m_render_table);
        small.expect(DCL_Block::DEFAULT, {"black", TINY, false, false});
        small.expect(DCL_Block::CHANGED, {"red3", TINY, false, false});
    });
    EXPECT_EQ(err, "");

    // Trace level 3 for "xkestrin" makes the fallback visible. Two objects are built, yet exactly
    // one line is expected, and it names the three unknown fonts together.
    setenv("KS_VERBOSITY", "3", 1);
    setenv("KS_TRACE", "xkestrin:3", 1);
    err = stderrOf([] {
        RenderAttribute first(theApplication, 0);
        RenderAttribute second(theApplication, 0);
    });
    // Unset again so that later tests run untraced.
    unsetenv("KS_VERBOSITY");
    unsetenv("KS_TRACE");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("trace: fonts \"-nobody-nofont-medium-r-normal--13-*\", \"-nobody-nofont-bold-r-normal--13-*\", "
                       "\"-nobody-nofont-medium-i-normal--13-*\" cannot be used, installed fonts of the same style are "
                       "used"),
              std::string::npos)
        << err;
}

XmFontType fontTypeOf(RenderAttribute &ra)
{
    XmRendition r = XmRenderTableGetRendition(ra.m_render_table, (XmStringTag) "changed");
    // The initial value matters: the retrieve writes a full XmFontType, and the function answers
    // XmFONT_IS_FONT when the rendition holds that.
    XmFontType type = XmFONT_IS_FONT; // the toolkit writes the whole enumeration
    Arg arg;
    XtSetArg(arg, XmNfontType, &type);
    XmRenditionRetrieve(r, &arg, 1);
    XmRenditionFree(r);
    return type;
}

// Only the exact spelling "fontSet" gives a font set; "FontSet" leaves the renditions as single
// fonts.
TEST(RenderAttributeFonts, FontSetOnlyForTheExactWord)
{
    auto values = with({});
    values["font_type"] = "FontSet";
    preferences(values);
    {
        RenderAttribute ra(theApplication, 0);
        EXPECT_EQ(fontTypeOf(ra), XmFONT_IS_FONT);
    }
    values["font_type"] = "fontSet";
    preferences(values);
    RenderAttribute ra(theApplication, 0);
    EXPECT_EQ(fontTypeOf(ra), XmFONT_IS_FONTSET);
}

TEST(RenderAttributeFonts, NamesAndAvailability)
{
    struct Case {
        const char *name;
        char bold, italic;
    } cases[] = {
        {BOLD, 1, 0},    {OBLIQUE, 0, 0}, {"-adobe-courier-bold-i-normal--12-*", 1, 1}, {"-x-y-medium-i-*", 0, 1},
        {nullptr, 0, 0}, {"", 0, 0}};
    for (const Case &c : cases) {
        // The value 9 is neither 0 nor 1, so each expectation also proves that getFontProperties
        // wrote its output, including for null and "" names.
        char bold = 9, italic = 9;
        RenderAttribute::getFontProperties(c.name, &bold, &italic);
        EXPECT_EQ(bold, c.bold) << (c.name ? c.name : "(null)");
        EXPECT_EQ(italic, c.italic) << (c.name ? c.name : "(null)");
    }
    // The built-in names: bold available, italic not (no "-i-").
    std::map<std::string, std::string> builtIn = {
        {"base_font", "-dt-interface user-medium-r-normal-s*-*-*-*-*-*-*-*-*"},
        {"bold_font", "-dt-interface user-bold-r-normal-s*-*-*-*-*-*-*-*-*"},
        {"italic_font", "-dt-interface user-medium-r-normal-s*-*-*-*-*-*-*-*-*"},
        {"bold_italic_font", "-dt-interface user-bold-r-normal-s*-*-*-*-*-*-*-*-*"}};
    // These names contain "-bold-" but no "-i-", so bold is reported available and italic is not.
    // stderrOf keeps whatever the constructor writes about these names out of the test's output.
    preferences(builtIn);
    stderrOf([] {
        RenderAttribute ra(theApplication, 0);
        EXPECT_TRUE(ra.isBoldFontAvailable());
        EXPECT_FALSE(ra.isItalicFontAvailable());
        EXPECT_STREQ(RenderAttribute::getFontName(1, 1), "-dt-interface user-bold-r-normal-s*-*-*-*-*-*-*-*-*");
        EXPECT_STREQ(RenderAttribute::getFontName(0, 1), "-dt-interface user-medium-r-normal-s*-*-*-*-*-*-*-*-*");
    });
}

// The names of the faces in the font set of the "changed" attribute, lower
// case; empty when it has a single font.
std::string fontSetFaces(RenderAttribute &ra)
{
    // Only a font-set rendition is read; a single font gives "". Each face name ends with "\n", so
    // callers can anchor a charset at the end of a name.
    XtPointer font = fontTypeOf(ra) == XmFONT_IS_FONTSET ? fontOf(ra, DCL_Block::CHANGED) : nullptr;
    std::string faces;
    XFontStruct **fonts = nullptr;
    char **names = nullptr;
    const int n = font ? XFontsOfFontSet((XFontSet)font, &fonts, &names) : 0;
    for (int i = 0; i < n; ++i)
        faces += std::string(names[i]) + "\n";
    return lowerCase(faces);
}

// Under C.UTF-8 the renditions take the single fonts that C takes while
// the text is ASCII; other text brings font sets of the alphabets' faces,
// as tall; text that needs the Japanese faces, then the Korean one, then
// the Chinese one, brings them (the scaled faces keep the lines as tall):
// every widget of the table gets the new table and its taller lines, and
// the listeners hear of it once per change.
TEST(RenderAttributeFaces, ComeWhenTheTextNeedsThem)
{
    // The faces depend on the locale. Restore puts "C" back on every exit, including an ASSERT
    // failure further down.
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    struct Restore {
        ~Restore() { setlocale(LC_ALL, "C"); }
    } restore;
    // Names the server lacks: the installed faces come in their place.
    preferences({{"base_font", "-nobody-nofont-medium-r-normal--13-*"},
                 {"bold_font", "-nobody-nofont-bold-r-normal--13-*"},
                 {"italic_font", "-nobody-nofont-medium-i-normal--13-*"},
                 {"bold_italic_font", "-nobody-nofont-bold-i-normal--13-*"}});
    RenderAttribute ra(theApplication, 0);
    Probe probe(ra.m_render_table);
    // Registering the probe widget lets it receive each new table. The listener counts the table
    // changes.
    ra.addRenderTableUser(probe.widget());
    int changes = 0;
    ra.addTableListener(&changes, [&changes] { ++changes; });
    auto lineHeight = [&probe] {
        Dimension h = 0;
        XtVaGetValues(probe.widget(), XmNlineHeight, &h, nullptr);
        return h;
    };
    auto has = [&ra](const char *charset) { return fontSetFaces(ra).find(charset) != std::string::npos; };
    // Before any coverText call, the text is taken as ASCII: a single font, the bold semicondensed
    // fallback for changed, and 13-pixel lines.
    EXPECT_EQ(fontTypeOf(ra), XmFONT_IS_FONT);
    EXPECT_EQ(loadedFontName(ra, DCL_Block::CHANGED), "-misc-fixed-bold-r-semicondensed--13-120-75-75-c-60-iso8859-1");
    EXPECT_EQ(lineHeight(), 13);

    struct Step {
        const char *text;
        bool changed;
        int height;
        bool alphabets, japanese, korean, chinese;
    };
    // Each row gives a text, whether coverText reports a change, the line height after it, and
    // which faces the changed rendition's set then holds. Text already covered reports no change:
    // the first row is ASCII and the fourth needs only faces already present.
    const Step steps[] = {
        {"plain ASCII text\n", false, 13, false, false, false, false},
        {"caf\xc3\xa9 \xce\xb1\xce\xb2 \xd1\x8f \xe2\x80\x94 \xff\xfe", true, 13, true, false, false, false},
        {"\xe6\x97\xa5\xe6\x9c\xac", true, 14, true, true, false, false},
        {"\xe6\x9c\xac\xe8\xaa\x9e", false, 14, true, true, false, false},
        // Ideographs of JIS X 0208 are the Japanese face's still.
        {"\xed\x95\x9c \xe4\xb8\xad\xe6\x96\x87", true, 14, true, true, true, false},
        // A simplified ideograph that only GB 2312 has.
        {"\xe4\xbb\xac", true, 14, true, true, true, true},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(ra.coverText(s.text, std::strlen(s.text)), s.changed);
        EXPECT_EQ(lineHeight(), s.height);
        EXPECT_EQ(fontTypeOf(ra), s.alphabets ? XmFONT_IS_FONTSET : XmFONT_IS_FONT);
        // The trailing "\n" from fontSetFaces anchors "-iso8859-7" at the end of a face name.
        EXPECT_EQ(has("-iso8859-7\n"), s.alphabets);
        EXPECT_EQ(has("jisx0208"), s.japanese);
        EXPECT_EQ(has("ksc5601"), s.korean);
        EXPECT_EQ(has("gb2312"), s.chinese);
    }
    // Four rows report a change, and the listener ran once for each of them.
    EXPECT_EQ(changes, 4);
    ra.removeTableListener(&changes);
}

// The fonts that the process asks the server for by name, in order: a
// face to open ("load ...") or a font set ("set ...").
std::vector<std::string> &fontRequests()
{
    // A function-local static, built on first use, so the interposed X calls below can record
    // requests whenever they run.
    static std::vector<std::string> requests;
    return requests;
}
} // namespace

// Defined in the test binary with C linkage, so the process's XLoadFont calls come here. Each name
// is recorded, then passed on to the next definition, which dlsym(RTLD_NEXT) looks up once.
extern "C" Font XLoadFont(Display *dpy, const char *name)
{
    static auto real = (Font(*)(Display *, const char *))dlsym(RTLD_NEXT, "XLoadFont");
    fontRequests().push_back(std::string("load ") + name);
    return real(dpy, name);
}

// Same as XLoadFont, for font sets: the whole base-name list of one set is recorded as one
// request.
extern "C" XFontSet XCreateFontSet(Display *dpy, const char *names, char ***missing, int *nmissing, char **def)
{
    static auto real =
        (XFontSet(*)(Display *, const char *, char ***, int *, char **))dlsym(RTLD_NEXT, "XCreateFontSet");
    fontRequests().push_back(std::string("set ") + names);
    return real(dpy, names, missing, nmissing, def);
}

namespace {
// How often the server is asked to open the face of the charset, and
// whether every font set naming it came after that (so that the server
// scales the face once, not once per set).
struct FaceAsked {
    int loads = 0;
    int sets = 0;
    bool setBeforeLoad = false;
};
// Counts the recorded requests naming the charset. "load " requests are loads; all others are
// sets. Each set increments the count, and a set seen while no load has come yet marks
// setBeforeLoad. For example, a set request followed by a load gives loads 1, sets 1 and
// setBeforeLoad true.
FaceAsked asked(const char *charset)
{
    FaceAsked a;
    for (const std::string &r : fontRequests()) {
        if (r.find(charset) == std::string::npos)
            continue;
        if (r.rfind("load ", 0) == 0)
            ++a.loads;
        else if (++a.sets && a.loads == 0)
            a.setBeforeLoad = true;
    }
    return a;
}

// The Korean and Chinese faces are scaled by the server at tens of
// milliseconds each: each is opened once for the process, before any font
// set names it, and only for text that needs it; a long text that needs
// the Korean face takes the Chinese one without being read on for it.
TEST(RenderAttributeFaces, ScaledFacesOpenOnceAndOnlyForTextThatNeedsThem)
{
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    struct Restore {
        ~Restore() { setlocale(LC_ALL, "C"); }
    } restore;
    // Empty preferences, so the built-in font names are used.
    preferences({});
    RenderAttribute ra(theApplication, 0);
    RenderAttribute tiny(theApplication, 1);
    auto has = [](RenderAttribute &r, const char *charset) {
        return fontSetFaces(r).find(charset) != std::string::npos;
    };
    // Cleared after both constructors, so only the requests made by coverText are counted.
    fontRequests().clear();
    // Kanji, Hangul and ideographs of JIS X 0208.
    const std::string korean =
        "\xe6\x97\xa5\xe6\x9c\xac \xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 \xe4\xb8\xad\xe6\x96\x87\n";
    EXPECT_TRUE(ra.coverText(korean.data(), korean.size()));
    EXPECT_TRUE(tiny.coverText(korean.data(), korean.size()));
    FaceAsked k = asked("ksc5601"), c = asked("gb2312");
    EXPECT_EQ(k.loads, 1);
    // At least three sets name the Korean face, yet it is loaded only once, before any of those
    // sets.
    EXPECT_GE(k.sets, 3); // two styles and the tiny face
    EXPECT_FALSE(k.setBeforeLoad);
    // Nothing in this text needs the Chinese face, so it is never requested, whether as a load or
    // as a set.
    EXPECT_EQ(c.loads + c.sets, 0);
    EXPECT_TRUE(has(ra, "ksc5601"));
    EXPECT_FALSE(has(ra, "gb2312"));

    // A simplified ideograph that only GB 2312 has.
    const std::string chinese = "\xe4\xbb\xac";
    EXPECT_TRUE(ra.coverText(chinese.data(), chinese.size()));
    EXPECT_TRUE(tiny.coverText(chinese.data(), chinese.size()));
    // Each face has been loaded once over both objects: the normal object and the tiny one share
    // that single load.
    k = asked("ksc5601"), c = asked("gb2312");
    EXPECT_EQ(k.loads, 1);
    EXPECT_EQ(c.loads, 1);
    EXPECT_FALSE(c.setBeforeLoad);
    EXPECT_TRUE(has(ra, "gb2312"));
    EXPECT_TRUE(has(tiny, "gb2312"));

    // A fresh object and a text of one character that needs the Korean face, followed by 5 << 20
    // (5,242,880) bytes of 'x'. The set must still gain both scaled faces, with no new loads.
    RenderAttribute longText(theApplication, 0);
    const std::string text = "\xed\x95\x9c " + std::string(5 << 20, 'x');
    EXPECT_TRUE(longText.coverText(text.data(), text.size()));
    EXPECT_TRUE(has(longText, "ksc5601"));
    EXPECT_TRUE(has(longText, "gb2312"));
    EXPECT_EQ(asked("ksc5601").loads, 1);
    EXPECT_EQ(asked("gb2312").loads, 1);
}

TEST(RenderAttributeFonts, DefaultsOfAnUnknownTagAreNavyWithoutStyle)
{
    preferences(with({}));
    RenderAttribute ra(theApplication, 0);
    Pixel fg = 0;
    char b = 9, i = 9, u = 9, s = 9;
    // The value 9 is neither 0 nor 1, so a sum of 0 shows that all four style flags were written
    // as off for an unknown tag.
    ra.getDefaultAttributes("no such tag", &fg, &b, &i, &u, &s);
    EXPECT_EQ(fg, named("navy"));
    EXPECT_EQ(b + i + u + s, 0);
    // Null pointers are accepted for values the caller doesn't want; only the underline flag is
    // asked for here.
    ra.getDefaultAttributes("inserted_moved", nullptr, nullptr, nullptr, &u, nullptr);
    EXPECT_EQ(u, 1);
}

XmRenderTable editedCopy(RenderAttribute &ra)
{
    // Changes only the "changed" rendition of a duplicate: orange3, a single underline, and the
    // BASE font by name. XmMERGE_REPLACE puts the updated rendition in place of the old one in the
    // returned table.
    XmRenderTable copy = ra.duplicateRenderTable();
    XmRendition changed = XmRenderTableGetRendition(copy, (XmStringTag) "changed");
    Arg a[3];
    XtSetArg(a[0], XmNrenditionForeground, named("orange3"));
    XtSetArg(a[1], XmNunderlineType, XmSINGLE_LINE);
    XtSetArg(a[2], XmNfontName, BASE);
    XmRenditionUpdate(changed, a, 3);
    XmRenderTable edited = XmRenderTableAddRenditions(copy, &changed, 1, XmMERGE_REPLACE);
    XmRenditionFree(changed);
    return edited;
}

// The change comes as a new table set on every widget that uses it; the
// renditions handed out before stay as they were.
TEST(RenderAttributeChange, NewTableReachesEveryWidgetAndOldRenditionsStay)
{
    preferences(with({}));
    RenderAttribute ra(theApplication, 0);
    Probe probe(ra.m_render_table);
    // The "gone" probe's widget is registered, then destroyed when its block ends. The new table
    // must still reach the live widget without touching the destroyed one.
    ra.addRenderTableUser(probe.widget());
    {
        Probe gone(ra.m_render_table);
        ra.addRenderTableUser(gone.widget());
    }
    guitest::pumpIdle();
    // An independent copy of the table that was in use before, taken to show that the renditions
    // handed out earlier don't change.
    XmRenderTable before = XmRenderTableCopy(ra.m_render_table, nullptr, 0);
    XmRenderTable edited = editedCopy(ra);
    // The result is expected to equal the number of attribute codes.
    EXPECT_EQ(ra.setRenderingAttributes(edited), DCL_Block::NUM_ATTRIBUTE_NAMES);
    XmRenderTableFree(edited);
    // Exposures are requested so the widget redraws and the shot shows the new table; the changed
    // line appears in orange3 with an underline, and deleted is untouched.
    XClearArea(display(), XtWindow(probe.widget()), 0, 0, 0, 0, True);
    guitest::pumpIdle();
    probe.expect(DCL_Block::CHANGED, {"orange3", BASE, true, false});
    probe.expect(DCL_Block::DELETED, {"black", BASE, false, true});
    DCL_Block changed;
    changed.set_attribute(DCL_Block::CHANGED);
    EXPECT_EQ(ra.getRenditionFG(&changed), named("orange3"));
    XmRendition old = XmRenderTableGetRendition(before, (XmStringTag) "changed");
    Pixel fg = 0;
    Arg arg;
    XtSetArg(arg, XmNrenditionForeground, &fg);
    XmRenditionRetrieve(old, &arg, 1);
    EXPECT_EQ(fg, named("red3"));
    XmRenditionFree(old);
    XmRenderTableFree(before);
}

TEST(RenderAttributeChange, DuplicateCarriesNamesColoursAndLines)
{
    // A duplicate must keep each rendition's font name, not only its loaded font, along with its
    // colour and both line types.
    preferences(with({{"deleted*text_style", "Bold | StrikeThru | Underline"}}));
    RenderAttribute ra(theApplication, 0);
    XmRenderTable copy = ra.duplicateRenderTable();
    XmStringTag *tags = nullptr;
    // The tags come back in ATTRIBUTE_NAMES order. The caller frees each tag and then the array.
    ASSERT_EQ(XmRenderTableGetTags(copy, &tags), DCL_Block::NUM_ATTRIBUTE_NAMES);
    for (int i = 0; i < DCL_Block::NUM_ATTRIBUTE_NAMES; ++i) {
        EXPECT_STREQ(tags[i], DCL_Block::ATTRIBUTE_NAMES[i]);
        XtFree(tags[i]);
    }
    XtFree((char *)tags);
    XmRendition r = XmRenderTableGetRendition(copy, (XmStringTag) "deleted");
    char *name = nullptr;
    Pixel fg = 0;
    unsigned char underline = 0, strike = 0;
    Arg a[4];
    XtSetArg(a[0], XmNfontName, &name);
    XtSetArg(a[1], XmNrenditionForeground, &fg);
    XtSetArg(a[2], XmNunderlineType, &underline);
    XtSetArg(a[3], XmNstrikethruType, &strike);
    XmRenditionRetrieve(r, a, 4);
    EXPECT_STREQ(name, BOLD);
    EXPECT_EQ(fg, named("black"));
    EXPECT_EQ(underline, XmSINGLE_LINE);
    EXPECT_EQ(strike, XmSINGLE_LINE);
    XmRenditionFree(r);
    XmRenderTableFree(copy);
}

TEST(RenderAttributeInstance, SecondRequestReturnsTheFirstUnchanged)
{
    preferences(with({}));
    // The second request passes a null application and tiny mode, yet returns the first object,
    // and the object remains in normal mode, with bold still available.
    RenderAttribute *first = RenderAttribute::getInstance(theApplication, 0);
    EXPECT_EQ(RenderAttribute::getInstance(nullptr, 1), first);
    EXPECT_TRUE(first->isBoldFontAvailable());
}

TEST(RenderAttributeGlyphs, OnePerAttributeAndTheWidestWidth)
{
    preferences(with({}));
    RenderAttribute ra(theApplication, 0);
    // Creates one annotate glyph per attribute. According to `pictured`, some of them carry no
    // picture.
    ra.createAnnotateGlyphs(theApplication->baseWidget());
    const bool pictured[] = {false, true, true, true, true, false, true, true, true, false, true, true};
    for (int code = 0; code < DCL_Block::NUM_ATTRIBUTE_NAMES; ++code) {
        DCL_Block b;
        b.set_attribute(code);
        ASSERT_NE(ra.getAnnotateGlyph(&b), nullptr);
        EXPECT_EQ(ra.getAnnotateGlyph(&b)->hasPicture(), pictured[code]) << code;
    }
    // The widest glyph is 12 pixels. Creating the glyphs a second time leaves that width as it
    // was.
    EXPECT_EQ(ra.getMaxGlyphSize(), 12);
    ra.createAnnotateGlyphs(theApplication->baseWidget());
    EXPECT_EQ(ra.getMaxGlyphSize(), 12);
}

} // namespace

// Runs every test with runAll's default locale; the face tests switch to C.UTF-8 themselves and
// restore "C" afterwards.
int main(int argc, char **argv) { return viewertest::runAll(argc, argv); }
