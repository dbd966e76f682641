#include "vexa_RenderAttribute.h"

#include "vexa_AnnotateGlyph.h"
#include "xkestrin_msg.h"

#include "dcl/dcl.h"
#include "gu/Imsg.h"
#include "gu/UserPreferenceManager.h"
#include "ks/imsg.h"
#include "ks/pfm.h"
#include "ks/utf8.h"
#include "vk/VkApp.h"

#include <Xm/Text.h>

#include <X11/Xresource.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <langinfo.h>
#include <set>

RenderAttribute *RenderAttribute::singleton = nullptr;
std::string RenderAttribute::m_tiny_font_name = "-dt-interface user-medium-r-normal-xs*-*-*-*-*-*-*-*-*";
std::string RenderAttribute::m_base_font_name = "-dt-interface user-medium-r-normal-s*-*-*-*-*-*-*-*-*";
std::string RenderAttribute::m_bold_font_name = "-dt-interface user-bold-r-normal-s*-*-*-*-*-*-*-*-*";
std::string RenderAttribute::m_italic_font_name = RenderAttribute::m_base_font_name;
std::string RenderAttribute::m_bold_italic_font_name = RenderAttribute::m_bold_font_name;

namespace {
const char SOURCE[] = "../vexa_RenderAttribute";

// Glyph picture per attribute code; null: none.
const char *const image_fnames[] = {nullptr,      "nochange",   "change",  "insert", "delete", nullptr,
                                    "insertmove", "deletemove", "padding", nullptr,  "merged", "merging"};
const int n_fnames = (int)(sizeof image_fnames / sizeof image_fnames[0]);

// The toolkit's default text render table, copied on the first fallback.
XmRenderTable default_fontlist = nullptr;

bool traceOn() { return RenderAttribute::tracingFonts(); }

// What the fonts of a multibyte locale cover. While the texts are ASCII
// they are the single fonts that the C locale takes (a font set costs the
// server a font per charset, some thirty requests). Font sets hold the
// faces of the alphabets (Latin, Greek, Cyrillic and the family's Unicode
// face) and, besides them: first
// the 14-pixel Japanese faces for the ideographs, kana and the symbols of
// JIS X 0208, then the Korean face and last the Chinese one for the
// characters that only they have (a stock server has these at 16 pixels
// only and scales them to the Japanese face's size, which takes it tens of
// milliseconds per face and font set). Each comes only when the text
// needs it; without them the lines are as tall as the alphabets' face.
// The scaled faces are no taller than the Japanese one: a set with or
// without them has the same extents.
enum Coverage { ASCII = -1, ALPHABETS = 0, JAPANESE = 1, KOREAN = 2, CHINESE = 3 };

// The scaled faces, by the coverage that brings each.
const char *const kScaledFaces[] = {"-daewoo-gothic-medium-r-normal--14-*-*-*-c-*-ksc5601.1987-0",
                                    "-isas-song ti-medium-r-normal--14-*-*-*-c-*-gb2312.1980-0"};
int scaledFaces(int coverage) { return std::max(0, coverage - JAPANESE); }

std::string facesBeyond(int coverage)
{
    std::string names;
    if (coverage >= JAPANESE)
        names += ",-misc-fixed-medium-r-normal--14-*";
    for (int i = 0; i < scaledFaces(coverage); ++i)
        names += std::string(",") + kScaledFaces[i];
    return names;
}

// The faces that the server scales, opened once and kept open for the
// process: every font set that names them then finds them scaled already,
// where each would have them scaled anew. All are listed before any is
// opened (a listing would wait behind the scaling), and none is waited
// for: the server scales them while the program goes on.
void keepScaledFacesOpen(Display *dpy, int coverage)
{
    static std::set<std::pair<Display *, int>> opened;
    std::vector<std::string> toOpen;
    for (int i = 0; dpy && i < scaledFaces(coverage); ++i) {
        if (!opened.insert({dpy, i}).second)
            continue;
        // Only a face that the server has: a name it lacks would be an error.
        int count = 0;
        if (char **names = XListFonts(dpy, kScaledFaces[i], 1, &count)) {
            toOpen.emplace_back(names[0]);
            XFreeFontNames(names);
        }
    }
    for (const std::string &name : toOpen)
        XLoadFont(dpy, name.c_str());
    if (!toOpen.empty())
        XFlush(dpy);
}

// Faces of one family that every X server with the base fonts has: what a
// name that cannot be loaded falls back to, by the style the name asks
// for. As single fonts they are the ISO 8859-1 faces; as font sets the same
// face in each charset the server holds it in, and the faces above as the
// text needs them (without them the set would lack those charsets, and
// their characters would come out as Latin letters). The small face is
// named charset by charset: from a name open at the charset the server
// would scale the Japanese face down to it, unreadably.
struct Face {
    const char *font;
    const char *setNames;
    std::string fontSet(int coverage) const { return setNames + facesBeyond(coverage); }
};
const Face kMedium = {"-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso8859-1",
                      "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-*"};
const Face kBold = {"-misc-fixed-bold-r-semicondensed--13-120-75-75-c-60-iso8859-1",
                    "-misc-fixed-bold-r-semicondensed--13-120-75-75-c-60-*"};
const Face kOblique = {"-misc-fixed-medium-o-semicondensed--13-120-75-75-c-60-iso8859-1",
                       "-misc-fixed-medium-o-semicondensed--13-120-75-75-c-60-*"};
#define TINY_FACE "-misc-fixed-medium-r-normal--8-80-75-75-c-50-"
const Face kTiny = {TINY_FACE "iso8859-1",
                    TINY_FACE "iso8859-1," TINY_FACE "iso8859-2," TINY_FACE "iso8859-3," TINY_FACE
                              "iso8859-4," TINY_FACE "iso8859-5," TINY_FACE "iso8859-7," TINY_FACE
                              "iso8859-9," TINY_FACE "iso8859-13," TINY_FACE "iso8859-14," TINY_FACE
                              "iso8859-15," TINY_FACE "koi8-r," TINY_FACE "iso10646-1"};
#undef TINY_FACE

// The font set that the toolkit's widgets draw in, made once for the
// process and kept for it.
struct ToolkitFontSet {
    Display *display = nullptr;
    std::string names;
    XFontSet set = nullptr;
    XmRenderTable table = nullptr;
};

ToolkitFontSet &toolkitFontSet()
{
    static ToolkitFontSet shared;
    return shared;
}

// The first byte from p on that is not ASCII, or end: eight bytes at a
// time, since whole files go through here.
const char *nextHighByte(const char *p, const char *end)
{
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (word & 0x8080808080808080ull)
            break;
        p += 8;
    }
    while (p < end && !(*p & 0x80))
        ++p;
    return p;
}

// Whether a font set draws the character as one: a character of a charset
// that the set has no face for comes out as the glyphs of its code bytes.
// Half-width katakana are such bytes of a single-byte charset.
bool drawsCharacter(XFontSet set, const char *c, int n, wchar_t wc)
{
    if (!set)
        return false;
    if (wc >= 0xFF61 && wc <= 0xFF9F) {
        char **names = nullptr;
        XFontStruct **fonts = nullptr;
        const int count = XFontsOfFontSet(set, &fonts, &names);
        for (int i = 0; i < count; ++i)
            if (names[i] && strcasestr(names[i], "jisx0201"))
                return true;
        return false;
    }
    XRectangle ink[2], logical[2], inkAll, logicalAll;
    int glyphs = 0;
    return XmbTextPerCharExtents(set, c, n, ink, logical, 2, &glyphs, &inkAll, &logicalAll) && glyphs == 1;
}
} // namespace

// The coverage that texts need, found character by character: a character
// not met before is tried in the font set of the coverage so far, and in
// the sets of the next ones while that one lacks it. A character that no
// coverage draws is not tried again.
class RenderAttribute::CoverageProbe {
public:
    explicit CoverageProbe(std::function<XFontSet(int)> setFor) : m_setFor(std::move(setFor)) {}

    int need(const char *text, size_t length, int coverage)
    {
        const char *end = text + length;
        const char *codeset = nl_langinfo(CODESET);
        const bool utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
        std::mbstate_t state{};
        for (const char *p = nextHighByte(text, end); p < end && coverage < CHINESE; p = nextHighByte(p, end)) {
            if (coverage == KOREAN && longAfter(p, end)) {
                coverage = CHINESE;
                break;
            }
            std::uint32_t code = 0;
            size_t n = utf8 ? (size_t)ks::utf8_decode((const unsigned char *)p, (size_t)(end - p), &code) : 0;
            wchar_t wc = (wchar_t)code;
            if (n == 0)
                n = std::mbrtowc(&wc, p, (size_t)(end - p), &state);
            if (n == 0 || n > (size_t)(end - p)) {
                state = std::mbstate_t{};
                ++p; // a byte of no character: no face draws it
                continue;
            }
            code = (std::uint32_t)wc;
            if (code < kCodes && !seen(code)) {
                while (coverage < CHINESE && !drawsCharacter(m_setFor(coverage), p, (int)n, wc))
                    if (++coverage == KOREAN && longAfter(p, end))
                        coverage = CHINESE;
                m_seen[code / 64] |= std::uint64_t(1) << (code % 64);
            }
            p += n;
        }
        return coverage;
    }

private:
    static constexpr std::uint32_t kCodes = 0x110000;
    // Past the Korean face only the Chinese one is left to find. The server
    // scales it in some 30 ms: a text longer than a few megabytes (a
    // million characters and more to read) takes it rather than be read to
    // its end for it. Either set draws every other character alike.
    static bool longAfter(const char *p, const char *end) { return end - p > (4 << 20); }
    bool seen(std::uint32_t code)
    {
        if (m_seen.empty())
            m_seen.assign(kCodes / 64, 0);
        return m_seen[code / 64] >> (code % 64) & 1;
    }
    std::function<XFontSet(int)> m_setFor;
    std::vector<std::uint64_t> m_seen;
};

namespace {
// The family has no bold oblique face: bold and italic takes the bold one.
const Face &faceFor(const char *name, bool tiny)
{
    if (tiny)
        return kTiny;
    char bold = 0, italic = 0;
    RenderAttribute::getFontProperties(name, &bold, &italic);
    return bold ? kBold : italic ? kOblique : kMedium;
}

// Single fonts draw bytes as characters of their own charset: in a locale
// whose characters take more than one byte only font sets draw the text.
bool multibyteLocale() { return MB_CUR_MAX > 1; }

// Names already warned about: each unresolvable name is reported once per
// process, however often it is asked for again.
std::set<std::string> &warnedNames()
{
    static std::set<std::string> names;
    return names;
}

// Says the names not said before, at the severity given.
void warnFallback(const char *what, const std::vector<std::string> &names, const char *instead,
                  int severity = IMSG_WARNING)
{
    std::string list;
    int fresh = 0;
    for (const std::string &n : names) {
        if (!warnedNames().insert(std::string(what) + '\n' + n).second)
            continue;
        list += (fresh++ ? ", \"" : "\"") + n + "\"";
    }
    if (fresh)
        imsg_print(severity, "%s%s %s cannot be used, %s\n", -1, what, fresh > 1 ? "s" : "", list.c_str(), instead);
}

// Fonts that cannot be loaded are traced, colours warned about.
void traceFontFallbacks(const std::vector<std::string> &names)
{
    if (traceOn())
        warnFallback("font", names, "installed fonts of the same style are used", IMSG_TRACE);
}

std::string preferenceKey(const char *tag, const char *word) { return std::string(tag) + "*" + word; }

bool contains(const char *text, const char *word) { return text && std::strstr(text, word) != nullptr; }

// A rendition's font name, null when it has none (unset reads as the
// toolkit's as-is marker).
const char *fontNameOf(char *name) { return name && name != (char *)XmAS_IS ? name : nullptr; }

// The first font of the toolkit's default text render table, walking its
// entries up to the one tagged as the default.
XtPointer defaultFont(Widget base, unsigned char &fontType)
{
    if (traceOn())
        imsg_print(IMSG_OUTPUT, "%s", -1, "RenderAttribute::Getting default system fonts.\n");
    if (!default_fontlist) {
        Widget tmp = XtVaCreateWidget("tmp", xmTextWidgetClass, base, nullptr);
        XmRenderTable table = nullptr;
        XtVaGetValues(tmp, XmNrenderTable, &table, nullptr);
        default_fontlist = table ? XmRenderTableCopy(table, nullptr, 0) : nullptr;
        XtDestroyWidget(tmp);
    }
    XmFontContext context = nullptr;
    if (!default_fontlist || !XmFontListInitFontContext(&context, default_fontlist)) {
        imsg_print(IMSG_WARNING, "%s", -1, "RenderAttribute::loadFont:XmFontListInitFontContext failed.\n");
        return nullptr;
    }
    XtPointer result = nullptr;
    while (XmFontListEntry entry = XmFontListNextEntry(context)) {
        XmFontType type = XmFONT_IS_FONT;
        XtPointer font = XmFontListEntryGetFont(entry, &type);
        if (!font)
            continue;
        result = font;
        fontType = (unsigned char)type;
        char *tag = XmFontListEntryGetTag(entry);
        bool isDefault = tag && std::strcmp(tag, XmFONTLIST_DEFAULT_TAG_STRING) == 0;
        XtFree(tag);
        if (isDefault)
            break;
    }
    XmFontListFreeFontContext(context);
    if (!result)
        imsg_print(IMSG_WARNING, "%s", -1, "RenderAttribute::loadFont:Unable to load system default font.\n");
    return result;
}

// The font or font set of the name, null when the server has none.
XtPointer openFont(Display *dpy, const char *name, unsigned char fontType)
{
    XtPointer font = nullptr;
    if (fontType == XmFONT_IS_FONTSET) {
        char **missing = nullptr;
        int nmissing = 0;
        char *defString = nullptr;
        XFontSet set = XCreateFontSet(dpy, name, &missing, &nmissing, &defString);
        // A server seldom has every charset of a multibyte locale (those of
        // Korean and Chinese among them): a set that draws the others is
        // kept, and the ones it lacks are traced.
        if (set && nmissing > 0 && traceOn()) {
            XtWarning(Imsg::getString(&_xkestrin_msg_table, XKM_MISSING_CHARSETS));
            XtWarning("\n");
            for (int i = 0; i < nmissing; ++i)
                if (missing[i] && *missing[i])
                    XtWarning((std::string("\t") + missing[i] + "\n").c_str());
        }
        if (missing)
            XFreeStringList(missing);
        font = set;
    } else {
        font = XLoadQueryFont(dpy, name);
    }
    return font;
}

// What a rendition carries that the render attributes deal in.
struct RenditionValues {
    std::string fontName;
    bool hasFontName = false;
    unsigned char fontType = XmFONT_IS_FONT;
    XtPointer font = nullptr;
    Pixel foreground = XmUNSPECIFIED_PIXEL;
    unsigned char underline = XmAS_IS;
    unsigned char strike = XmAS_IS;
    // Without a loaded font: the name alone, loaded when the table needs it.
    unsigned char loadModel = XmLOAD_DEFERRED;
};

RenditionValues retrieve(XmRendition r)
{
    RenditionValues v;
    char *name = nullptr;
    XtPointer font = nullptr;
    XmFontType type = XmFONT_IS_FONT; // the toolkit writes the whole enumeration
    Arg a[6];
    Cardinal n = 0;
    XtSetArg(a[n], XmNfontName, &name);
    n++;
    XtSetArg(a[n], XmNfontType, &type);
    n++;
    XtSetArg(a[n], XmNfont, &font);
    n++;
    XtSetArg(a[n], XmNrenditionForeground, &v.foreground);
    n++;
    XtSetArg(a[n], XmNunderlineType, &v.underline);
    n++;
    XtSetArg(a[n], XmNstrikethruType, &v.strike);
    n++;
    XmRenditionRetrieve(r, a, n);
    v.fontType = (unsigned char)type;
    if (const char *fn = fontNameOf(name)) {
        v.fontName = fn;
        v.hasFontName = true;
    }
    v.font = font != (XtPointer)XmAS_IS ? font : nullptr;
    return v;
}

// Takes the source's styles into the destination; a changed font name
// leaves the font out. Answers whether the font name changed.
bool mergeValues(RenditionValues &dest, const RenditionValues &src)
{
    dest.strike = src.strike;
    dest.underline = src.underline;
    dest.foreground = src.foreground;
    bool keep = (dest.hasFontName && !src.hasFontName) ||
        (dest.hasFontName == src.hasFontName && dest.fontName == src.fontName);
    if (keep)
        return false;
    dest.fontName = src.fontName;
    dest.hasFontName = src.hasFontName;
    dest.font = nullptr;
    return true;
}

XmRendition createRendition(Widget base, const char *tag, const RenditionValues &v)
{
    Arg a[8];
    Cardinal n = 0;
    if (v.hasFontName) {
        XtSetArg(a[n], XmNfontName, (XtArgVal)v.fontName.c_str());
        n++;
    }
    XtSetArg(a[n], XmNfontType, v.fontType);
    n++;
    XtSetArg(a[n], XmNrenditionForeground, v.foreground);
    n++;
    if (v.font) {
        XtSetArg(a[n], XmNfont, v.font);
        n++;
    } else {
        XtSetArg(a[n], XmNloadModel, v.loadModel);
        n++;
    }
    if (v.underline != XmAS_IS) {
        XtSetArg(a[n], XmNunderlineType, v.underline);
        n++;
    }
    if (v.strike != XmAS_IS) {
        XtSetArg(a[n], XmNstrikethruType, v.strike);
        n++;
    }
    return XmRenditionCreate(base, (XmStringTag)tag, a, n);
}

// Tags of a table, in order.
std::vector<std::string> tagsOf(XmRenderTable table)
{
    std::vector<std::string> tags;
    if (!table)
        return tags;
    XmStringTag *list = nullptr;
    int count = XmRenderTableGetTags(table, &list);
    for (int i = 0; i < count; ++i) {
        tags.emplace_back(list[i]);
        XtFree(list[i]);
    }
    XtFree((char *)list);
    return tags;
}

// What each rendition of a table carries, by tag, in order.
std::vector<std::pair<std::string, RenditionValues>> renditionsOf(XmRenderTable table)
{
    std::vector<std::pair<std::string, RenditionValues>> out;
    for (const std::string &tag : tagsOf(table))
        if (XmRendition r = XmRenderTableGetRendition(table, (XmStringTag)tag.c_str())) {
            out.emplace_back(tag, retrieve(r));
            XmRenditionFree(r);
        }
    return out;
}

XmRenderTable tableOf(std::vector<XmRendition> &renditions)
{
    XmRenderTable table =
        XmRenderTableAddRenditions(nullptr, renditions.data(), (Cardinal)renditions.size(), XmMERGE_REPLACE);
    for (XmRendition r : renditions)
        XmRenditionFree(r);
    return table;
}
} // namespace

RenderAttribute *RenderAttribute::getInstance(VkApp *app, char tiny)
{
    if (!singleton)
        singleton = new RenderAttribute(app, tiny);
    return singleton;
}

UserPreferenceManager *RenderAttribute::prefs() const { return UserPreferenceManager::getInstance(m_app); }

Widget RenderAttribute::baseWidget() const { return m_app ? m_app->baseWidget() : nullptr; }

RenderAttribute::RenderAttribute(VkApp *app, char tiny)
    : m_tiny(tiny), m_app(app ? app : theApplication), m_probe(std::make_unique<CoverageProbe>([this](int coverage) {
          keepScaledFacesOpen(XtDisplay(baseWidget()), coverage);
          return (XFontSet)openNamedFont((m_tiny ? kTiny : kMedium).fontSet(coverage), XmFONT_IS_FONTSET);
      }))
{
    UserPreferenceManager *pm = prefs();
    PLOX_CString value;
    unsigned char fontType = pm->getStringResource("font_type", value) && std::strcmp(value, "fontSet") == 0
        ? XmFONT_IS_FONTSET
        : XmFONT_IS_FONT;
    // Single fonts draw bytes as characters of their own charset: in a
    // multibyte locale they serve only while the texts are ASCII.
    m_coverage = m_ready_coverage = fontType == XmFONT_IS_FONT && multibyteLocale() ? ASCII : ALPHABETS;
    struct {
        const char *key;
        std::string *name;
    } fonts[] = {{"tiny_font", &m_tiny_font_name},
                 {"base_font", &m_base_font_name},
                 {"bold_font", &m_bold_font_name},
                 {"italic_font", &m_italic_font_name},
                 {"bold_italic_font", &m_bold_italic_font_name}};
    for (auto &f : fonts)
        if (pm->getStringResource(f.key, value))
            *f.name = (const char *)value;

    Pixel background = 0;
    if (getDefaultBackground(&background))
        m_background = background;

    std::vector<std::string> fallbacks;
    std::vector<XmRendition> renditions;
    for (int code = 0; code < DCL_Block::NUM_ATTRIBUTE_NAMES; ++code)
        renditions.push_back(makeRendition(DCL_Block::ATTRIBUTE_NAMES[code], fontType, fallbacks));
    m_render_table = tableOf(renditions);
    traceFontFallbacks(fallbacks);
}

RenderAttribute::~RenderAttribute()
{
    for (Widget w : m_users)
        XtRemoveCallback(w, XmNdestroyCallback, userDestroyed, this);
    m_glyph_table.clear();
    if (m_render_table)
        XmRenderTableFree(m_render_table);
    // The toolkit never frees a font given to a rendition: they are ours.
    for (const auto &[key, font] : m_fonts) {
        if (!font)
            continue;
        if (key.second == XmFONT_IS_FONTSET)
            XFreeFontSet(m_font_display, (XFontSet)font);
        else
            XFreeFont(m_font_display, (XFontStruct *)font);
    }
}

XtPointer RenderAttribute::openNamedFont(const std::string &name, unsigned char fontType)
{
    // The toolkit's set is the process's, not this object's.
    const ToolkitFontSet &shared = toolkitFontSet();
    if (shared.set && fontType == XmFONT_IS_FONTSET && name == shared.names &&
        shared.display == XtDisplay(baseWidget()))
        return shared.set;
    auto key = std::make_pair(name, fontType);
    auto it = m_fonts.find(key);
    if (it != m_fonts.end())
        return it->second;
    m_font_display = XtDisplay(baseWidget());
    XtPointer font = openFont(m_font_display, name.c_str(), fontType);
    m_fonts.emplace(key, font);
    return font;
}

bool RenderAttribute::fontExists(const std::string &names)
{
    auto it = m_exists.find(names);
    if (it != m_exists.end())
        return it->second;
    bool found = false;
    Display *dpy = XtDisplay(baseWidget());
    for (size_t from = 0; !found && from <= names.size();) {
        size_t comma = std::min(names.find(',', from), names.size());
        std::string name = names.substr(from, comma - from);
        int count = 0;
        if (char **list = name.empty() ? nullptr : XListFonts(dpy, name.c_str(), 1, &count))
            XFreeFontNames(list);
        found = count > 0;
        from = comma + 1;
    }
    return m_exists[names] = found;
}

XtPointer RenderAttribute::loadFont(const char *name, unsigned char &fontType, std::vector<std::string> &fallbacks)
{
    const Face &face = faceFor(name, m_tiny);
    if (fontType == XmFONT_IS_FONTSET) {
        // The installed faces of the style, and those the text needs, go
        // behind the named ones for the charsets that those lack; the names
        // must match a font themselves, or the set would be the installed
        // faces alone.
        if (fontExists(name))
            if (XtPointer font = openNamedFont(std::string(name) + "," + face.fontSet(m_coverage), fontType))
                return font;
    } else if (XtPointer font = openNamedFont(name, fontType)) {
        return font;
    }
    fallbacks.emplace_back(name);
    if (XtPointer font = openNamedFont(fontType == XmFONT_IS_FONTSET ? face.fontSet(m_coverage) : face.font, fontType))
        return font;
    return defaultFont(baseWidget(), fontType);
}

bool RenderAttribute::coverText(const char *text, size_t length)
{
    return readyFacesFor(text, length) && installReadyFaces();
}

bool RenderAttribute::readyFacesFor(const char *text, size_t length)
{
    if (!text || !multibyteLocale())
        return m_ready_coverage > m_coverage;
    int coverage = std::max(m_coverage, m_ready_coverage);
    if (coverage == ASCII) {
        if (nextHighByte(text, text + length) == text + length)
            return false;
        coverage = ALPHABETS;
    }
    coverage = m_probe->need(text, length, coverage);
    if (coverage > m_ready_coverage) {
        m_ready_coverage = coverage;
        keepScaledFacesOpen(XtDisplay(baseWidget()), coverage);
    }
    return m_ready_coverage > m_coverage;
}

bool RenderAttribute::installReadyFaces()
{
    if (m_ready_coverage <= m_coverage)
        return false;
    m_coverage = m_ready_coverage;
    // Every font again, as a font set with the faces added.
    std::vector<std::string> fallbacks;
    std::vector<XmRendition> renditions;
    for (auto &[tag, v] : renditionsOf(m_render_table)) {
        if (v.hasFontName) {
            v.fontType = XmFONT_IS_FONTSET;
            v.font = loadFont(v.fontName.c_str(), v.fontType, fallbacks);
        }
        renditions.push_back(createRendition(baseWidget(), tag.c_str(), v));
    }
    installTable(tableOf(renditions));
    return true;
}

XtPointer RenderAttribute::getFont(const char *name, unsigned char &fontType)
{
    if (!name)
        return nullptr;
    std::vector<std::string> fallbacks;
    XtPointer font = loadFont(name, fontType, fallbacks);
    traceFontFallbacks(fallbacks);
    return font;
}

bool RenderAttribute::tracingFonts() { return imsg_get_desired_verbosity() > 2 && imsg_should_trace("xkestrin", 3); }

void RenderAttribute::setToolkitFonts(Widget base, int argc, char **argv)
{
    if (!base || !multibyteLocale())
        return;
    Display *dpy = XtDisplay(base);
    // The faces that the command line's names and titles need (the
    // widgets' texts are the program's own, in ASCII).
    int coverage = ALPHABETS;
    std::map<int, XFontSet> sets;
    auto setFor = [&](int c) {
        XFontSet &set = sets[c];
        if (!set) {
            char **missing = nullptr, *defString = nullptr;
            int nmissing = 0;
            keepScaledFacesOpen(dpy, c);
            set = XCreateFontSet(dpy, kMedium.fontSet(c).c_str(), &missing, &nmissing, &defString);
            if (missing)
                XFreeStringList(missing);
        }
        return set;
    };
    CoverageProbe probe(setFor);
    for (int i = 1; i < argc && argv[i]; ++i)
        coverage = probe.need(argv[i], std::strlen(argv[i]), coverage);
    ToolkitFontSet &shared = toolkitFontSet();
    shared.names = kMedium.fontSet(coverage);
    shared.set = setFor(coverage);
    shared.display = dpy;
    for (const auto &[c, set] : sets)
        if (set && set != shared.set)
            XFreeFontSet(dpy, set);
    if (!shared.set)
        return;
    // The set itself goes into the resources, typed, so that the toolkit
    // does not make a second one from its name: the renditions of the
    // same faces draw with it too. What the user's resources say wins.
    Arg args[2];
    XtSetArg(args[0], XmNfontType, XmFONT_IS_FONTSET);
    XtSetArg(args[1], XmNfont, shared.set);
    XmRendition r = XmRenditionCreate(base, (XmStringTag)XmFONTLIST_DEFAULT_TAG, args, 2);
    shared.table = XmRenderTableAddRenditions(nullptr, &r, 1, XmMERGE_REPLACE);
    XmRenditionFree(r);
    XrmValue value;
    value.size = sizeof shared.table;
    value.addr = (XPointer)&shared.table;
    XrmDatabase defaults = nullptr;
    XrmPutResource(&defaults, "*fontList", XmRFontList, &value);
    XrmDatabase db = XtDatabase(dpy);
    XrmCombineDatabase(defaults, &db, False);
}

XmRendition RenderAttribute::makeRendition(const char *tag, unsigned char &fontType,
                                           std::vector<std::string> &fallbacks)
{
    UserPreferenceManager *pm = prefs();
    char bold = 0, italic = 0, underline = 0, strike = 0;
    PLOX_CString style;
    if (pm->getStringResource(preferenceKey(tag, "text_style").c_str(), style)) {
        bold = contains(style, "Bold");
        italic = contains(style, "Italic");
        underline = contains(style, "Underline");
        strike = contains(style, "StrikeThru");
    } else {
        getDefaultAttributes(tag, nullptr, &bold, &italic, &underline, &strike);
    }
    RenditionValues v;
    std::string fgKey = preferenceKey(tag, "foreground");
    if (!pm->getColorResource(fgKey.c_str(), v.foreground)) {
        PLOX_CString saved;
        if (pm->getStringResource(fgKey.c_str(), saved))
            warnFallback("colour", {(const char *)saved}, "the attribute's default colour is used");
        getDefaultAttributes(tag, &v.foreground, nullptr, nullptr, nullptr, nullptr);
    }
    v.fontName = m_tiny ? m_tiny_font_name : getFontName(bold, italic);
    v.hasFontName = true;
    v.font = loadFont(v.fontName.c_str(), fontType, fallbacks);
    v.fontType = fontType;
    // Nothing loaded, not even the default: the toolkit gets the name.
    v.loadModel = XmLOAD_IMMEDIATE;
    if (underline)
        v.underline = XmSINGLE_LINE;
    if (strike)
        v.strike = XmSINGLE_LINE;
    return createRendition(baseWidget(), tag, v);
}

const char *RenderAttribute::getRenditionTag(const DCL_Block *block) const
{
    return block ? block->get_string_name() : nullptr;
}

Pixel RenderAttribute::getRenditionFG(const DCL_Block *block) const
{
    const char *tag = getRenditionTag(block);
    XmRendition r = tag && m_render_table ? XmRenderTableGetRendition(m_render_table, (XmStringTag)tag) : nullptr;
    if (!r)
        return XmUNSPECIFIED_PIXEL;
    Pixel fg = retrieve(r).foreground;
    XmRenditionFree(r);
    return fg;
}

AnnotateGlyph *RenderAttribute::getAnnotateGlyph(const DCL_Block *block) const
{
    PFM_ASSERT(block->get_attribute() <= (int)m_glyph_table.size() - 1, SOURCE);
    return m_glyph_table[(size_t)block->get_attribute()].get();
}

void RenderAttribute::createAnnotateGlyphs(Widget w)
{
    m_glyph_table.clear();
    initImages(w);
}

void RenderAttribute::initImages(Widget w)
{
    PFM_ASSERT(n_fnames == DCL_Block::NUM_ATTRIBUTE_NAMES, SOURCE);
    m_glyph_table.clear();
    for (int code = 0; code < n_fnames; ++code)
        m_glyph_table.push_back(
            std::make_unique<AnnotateGlyph>(w, image_fnames[code] ? image_fnames[code] : "", "_hl"));
}

unsigned short RenderAttribute::getMaxGlyphSize()
{
    if (m_max_glyph_width == 0)
        for (const auto &g : m_glyph_table)
            if (g)
                m_max_glyph_width = std::max(m_max_glyph_width, g->getWidth());
    return m_max_glyph_width;
}

void RenderAttribute::saveAttributePreferences()
{
    UserPreferenceManager *pm = prefs();
    pm->putStringResource("base_font", m_base_font_name.c_str());
    pm->putStringResource("bold_font", m_bold_font_name.c_str());
    pm->putStringResource("italic_font", m_italic_font_name.c_str());
    pm->putStringResource("bold_italic_font", m_bold_italic_font_name.c_str());
    if (m_background != (Pixel)-1)
        pm->putColorResource("background", m_background);
    for (const auto &[tag, v] : renditionsOf(m_render_table)) {
        pm->putColorResource(preferenceKey(tag.c_str(), "foreground").c_str(), v.foreground);
        if (m_tiny)
            continue;
        std::string style;
        auto word = [&style](const char *w) { style += (style.empty() ? "" : " | ") + std::string(w); };
        if (contains(v.fontName.c_str(), "bold"))
            word("Bold");
        if (contains(v.fontName.c_str(), "-i-"))
            word("Italic");
        if (v.underline == XmSINGLE_LINE)
            word("Underline");
        if (v.strike == XmSINGLE_LINE)
            word("StrikeThru");
        pm->putStringResource(preferenceKey(tag.c_str(), "text_style").c_str(), style.empty() ? "None" : style.c_str());
    }
}

int RenderAttribute::setRenderingAttributes(XmRenderTable table)
{
    const size_t tags = tagsOf(m_render_table).size();
    std::vector<XmRendition> renditions;
    std::vector<std::string> fallbacks;
    for (auto &[tag, v] : renditionsOf(m_render_table)) {
        if (XmRendition src = table ? XmRenderTableGetRendition(table, (XmStringTag)tag.c_str()) : nullptr) {
            if (mergeValues(v, retrieve(src)) && v.hasFontName) {
                v.font = loadFont(v.fontName.c_str(), v.fontType, fallbacks);
                PFM_ASSERT(v.font, SOURCE);
            }
            XmRenditionFree(src);
        }
        renditions.push_back(createRendition(baseWidget(), tag.c_str(), v));
    }
    traceFontFallbacks(fallbacks);
    installTable(tableOf(renditions));
    return (int)tags;
}

void RenderAttribute::installTable(XmRenderTable table)
{
    XmRenderTable old = m_render_table;
    m_render_table = table;
    // Each widget keeps a copy of the table it was given: it gets the new one.
    for (Widget w : m_users)
        XtVaSetValues(w, XmNrenderTable, m_render_table, nullptr);
    if (old)
        XmRenderTableFree(old);
    // A listener may go while it is told (a copy of the list is walked).
    for (const auto &[owner, changed] : std::vector(m_listeners))
        changed();
}

void RenderAttribute::addTableListener(const void *owner, std::function<void()> changed)
{
    m_listeners.emplace_back(owner, std::move(changed));
}

void RenderAttribute::removeTableListener(const void *owner)
{
    m_listeners.erase(
        std::remove_if(m_listeners.begin(), m_listeners.end(), [owner](const auto &l) { return l.first == owner; }),
        m_listeners.end());
}

XmRenderTable RenderAttribute::duplicateRenderTable()
{
    if (!m_render_table)
        return nullptr;
    std::vector<XmRendition> renditions;
    for (const auto &[tag, source] : renditionsOf(m_render_table)) {
        RenditionValues v;
        v.fontName = m_base_font_name;
        v.hasFontName = true;
        mergeValues(v, source);
        // The font the name was loaded as goes along: without one the
        // toolkit would load the name itself whenever the copy is read, and
        // warn about every name the server lacks.
        if (v.hasFontName && v.fontName == source.fontName) {
            v.font = source.font;
            v.fontType = source.fontType;
        }
        renditions.push_back(createRendition(baseWidget(), tag.c_str(), v));
    }
    return tableOf(renditions);
}

void RenderAttribute::addRenderTableUser(Widget w)
{
    if (!w || std::find(m_users.begin(), m_users.end(), w) != m_users.end())
        return;
    m_users.push_back(w);
    XtAddCallback(w, XmNdestroyCallback, userDestroyed, this);
}

void RenderAttribute::userDestroyed(Widget w, XtPointer client, XtPointer)
{
    auto *self = static_cast<RenderAttribute *>(client);
    self->m_users.erase(std::remove(self->m_users.begin(), self->m_users.end(), w), self->m_users.end());
}

void RenderAttribute::getFontProperties(const char *name, char *bold, char *italic)
{
    if (bold)
        *bold = contains(name, "bold");
    if (italic)
        *italic = contains(name, "-i-");
}

const char *RenderAttribute::getFontName(char bold, char italic)
{
    if (bold && italic)
        return m_bold_italic_font_name.c_str();
    if (bold)
        return m_bold_font_name.c_str();
    if (italic)
        return m_italic_font_name.c_str();
    return m_base_font_name.c_str();
}

const char *RenderAttribute::getSmallFontName() { return kTiny.font; }

bool RenderAttribute::isBoldFontAvailable() const
{
    char bold = 0;
    getFontProperties(m_bold_font_name.c_str(), &bold, nullptr);
    return !m_tiny && bold;
}

bool RenderAttribute::isItalicFontAvailable() const
{
    char italic = 0;
    getFontProperties(m_italic_font_name.c_str(), nullptr, &italic);
    return !m_tiny && italic;
}

void RenderAttribute::getDefaultAttributes(const char *tag, Pixel *fg, char *bold, char *italic, char *underline,
                                           char *strike)
{
    auto is = [tag](int code) { return tag && std::strcmp(tag, DCL_Block::ATTRIBUTE_NAMES[code]) == 0; };
    const char *colour = "navy";
    char b = 0, u = 0, s = 0;
    if (is(DCL_Block::DEFAULT)) {
        colour = "black";
    } else if (is(DCL_Block::CHANGED)) {
        colour = "red3";
        b = 1;
    } else if (is(DCL_Block::INSERTED) || is(DCL_Block::INSERTED_MOVED)) {
        colour = "blue3";
        u = 1;
    } else if (is(DCL_Block::DELETED) || is(DCL_Block::DELETED_MOVED)) {
        colour = "black";
        s = 1;
    } else if (is(DCL_Block::MERGE)) {
        colour = "green4";
        b = 1;
    }
    if (fg && !prefs()->lookupColor(colour, *fg)) {
        warnFallback("colour", {colour}, "black is used");
        Widget w = baseWidget();
        *fg = w ? BlackPixelOfScreen(XtScreen(w)) : 0;
    }
    if (bold)
        *bold = b;
    if (italic)
        *italic = 0;
    if (underline)
        *underline = u;
    if (strike)
        *strike = s;
}

bool RenderAttribute::getDefaultBackground(Pixel *out)
{
    if (m_background != (Pixel)-1) {
        *out = m_background;
        return true;
    }
    UserPreferenceManager *pm = prefs();
    return pm->getColorResource("background", *out) || pm->lookupColor("gray", *out);
}
