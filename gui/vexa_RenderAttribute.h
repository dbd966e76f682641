// How the lines of each block attribute look: one rendition per attribute
// code (font, foreground, underline, strike-through) in one render table,
// and the annotation glyph per code. One instance per process, read from
// and saved to the user's preferences.
#ifndef VEXA_RENDERATTRIBUTE_H
#define VEXA_RENDERATTRIBUTE_H

#include <Xm/Xm.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AnnotateGlyph;
class DCL_Block;
class UserPreferenceManager;
class VkApp;

class RenderAttribute {
public:
    // The instance of the process, made on the first call with this
    // application (null: the current one) and tiny-font flag; later calls
    // ignore both.
    static RenderAttribute *getInstance(VkApp *app = nullptr, char tiny = 0);
    // The program builds its one instance through getInstance; tests build
    // their own.
    RenderAttribute(VkApp *app, char tiny);
    // Widgets still using the table must be gone first: its fonts go too.
    ~RenderAttribute();
    RenderAttribute(const RenderAttribute &) = delete;
    RenderAttribute &operator=(const RenderAttribute &) = delete;

    const char *getRenditionTag(const DCL_Block *block) const;
    Pixel getRenditionFG(const DCL_Block *block) const;
    AnnotateGlyph *getAnnotateGlyph(const DCL_Block *block) const;
    // Loads the twelve glyphs again for the widget's screen.
    void createAnnotateGlyphs(Widget w);
    bool hasGlyphs() const { return !m_glyph_table.empty(); }
    // Width of the widest glyph in pixels.
    unsigned short getMaxGlyphSize();

    // Writes fonts, background, and per attribute the foreground and (not in
    // tiny mode) the text style.
    void saveAttributePreferences();
    // Takes fonts, foregrounds and styles of the tags that `table` shares
    // with the own table. The own table is replaced by a new one, which is
    // set on every widget registered with addRenderTableUser (they hold
    // copies). Answers the number of tags of the own table.
    int setRenderingAttributes(XmRenderTable table);
    // A new table (the caller frees it) with the own tags, foregrounds,
    // underline and strike-through types and font names (for editing).
    XmRenderTable duplicateRenderTable();
    // A widget that draws with the render table; it gets the new table on
    // every change until it is destroyed.
    void addRenderTableUser(Widget w);
    // Calls `changed` after every new table (the widgets have it by then,
    // and their metrics may differ), until removed by the same owner.
    void addTableListener(const void *owner, std::function<void()> changed);
    void removeTableListener(const void *owner);

    // In a multibyte locale, gives every widget without a font of its own
    // a font set of the text's medium face, with the faces that the
    // command line's names need: the toolkit's own default is a single
    // font, which draws the bytes of a character one by one.
    static void setToolkitFonts(Widget base, int argc, char **argv);
    // In a multibyte locale, gives the fonts what the text needs and they
    // lack: font sets in place of single fonts once a text is not ASCII,
    // and the faces of its characters; every widget registered with
    // addRenderTableUser then gets the new table. Answers whether the table
    // changed.
    bool coverText(const char *text, size_t length);
    // coverText in two steps, so that work between them goes on while the
    // server scales the faces that the text needs: the first finds them
    // and has the server open them, answering whether the table is to
    // change; the second makes and installs the new table (or answers
    // false when there is nothing to install).
    bool readyFacesFor(const char *text, size_t length);
    bool installReadyFaces();
    // Whether fonts that cannot be loaded are traced ("xkestrin", level 3).
    static bool tracingFonts();

    // The font (or font set) a name is drawn in, loaded as the table's
    // fonts are, fallbacks included; fontType follows a fallback.
    XtPointer getFont(const char *name, unsigned char &fontType);

    static void getFontProperties(const char *name, char *bold, char *italic);
    static const char *getFontName(char bold, char italic);
    // The installed small face (a single font), for text beside tiny rows.
    static const char *getSmallFontName();
    char isTiny() const { return m_tiny; }
    bool isBoldFontAvailable() const;
    bool isItalicFontAvailable() const;
    // The built-in look of an attribute tag; any output may be null.
    void getDefaultAttributes(const char *tag, Pixel *fg, char *bold, char *italic, char *underline, char *strike);
    bool getDefaultBackground(Pixel *out);

    XmRenderTable m_render_table = nullptr;

private:
    UserPreferenceManager *prefs() const;
    Widget baseWidget() const;
    void initImages(Widget w);
    // The font or font set of the name, loaded once; on failure the
    // installed face of the style the name asks for, then the toolkit's
    // default text font (fontType then follows it), and the name goes to
    // `fallbacks`.
    XtPointer loadFont(const char *name, unsigned char &fontType, std::vector<std::string> &fallbacks);
    // The font of exactly this name, tried once (null: it cannot be loaded).
    XtPointer openNamedFont(const std::string &name, unsigned char fontType);
    // Whether one of the comma-separated names matches a font of the server.
    bool fontExists(const std::string &names);
    XmRendition makeRendition(const char *tag, unsigned char &fontType, std::vector<std::string> &fallbacks);
    void installTable(XmRenderTable table);
    static void userDestroyed(Widget, XtPointer, XtPointer);

    std::vector<std::unique_ptr<AnnotateGlyph>> m_glyph_table;
    unsigned short m_max_glyph_width = 0;
    Pixel m_background = (Pixel)-1;
    char m_tiny;
    VkApp *m_app;
    std::vector<Widget> m_users;
    std::vector<std::pair<const void *, std::function<void()>>> m_listeners;
    // Fonts loaded by name and type (null: not loadable), freed with this
    // object.
    std::map<std::pair<std::string, unsigned char>, XtPointer> m_fonts;
    std::map<std::string, bool> m_exists;
    Display *m_font_display = nullptr;
    // What the texts shown so far need: single fonts (-1), or font sets
    // with the alphabets' faces (0) and more (see the Coverage levels).
    class CoverageProbe;
    int m_coverage = 0;
    int m_ready_coverage = 0; // found by readyFacesFor, not yet installed
    std::unique_ptr<CoverageProbe> m_probe;

    static RenderAttribute *singleton;
    static std::string m_tiny_font_name;
    static std::string m_base_font_name;
    static std::string m_bold_font_name;
    static std::string m_italic_font_name;
    static std::string m_bold_italic_font_name;
};

#endif
