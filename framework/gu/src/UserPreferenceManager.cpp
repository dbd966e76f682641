/*
 * Keeps user preferences as string key-value pairs in one text file per application under the
 * user's config directory, with typed getters and putters on top and a cache of colours allocated
 * by name. getInstance builds the single instance, whose constructor works out the path and calls
 * load; puts change only memory until save writes the whole set back. load sets _keepFile when the
 * file, or any line of it, cannot be read, and save then refuses to write over that path. Colours
 * pass through lookupColor and rememberColor, which fill _pixelsByName and _namesByPixel, with
 * colorWidget supplying display and colormap.
 */
#include "gu/UserPreferenceManager.h"

#include "ks/fileutl.h"
#include "ks/imsg.h"
#include "ks/pfm.h"
#include "vk/VkApp.h"

#include <Xm/Xm.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
UserPreferenceManager *instance = nullptr;

// Preference files are small; anything larger is not one of ours.
const off_t kMaxFileSize = 4 << 20;

std::string configDir()
{
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    // Used only when absolute; otherwise HOME, then the password entry's home directory, then
    // /tmp.
    if (xdg && xdg[0] == '/')
        return xdg;
    const char *home = std::getenv("HOME");
    if (!home || !*home) {
        struct passwd *pw = getpwuid(getuid());
        home = pw && pw->pw_dir ? pw->pw_dir : "/tmp";
    }
    return std::string(home) + "/.config";
}

std::string escapeValue(const std::string &v)
{
    // Example: a backslash becomes two, a newline becomes backslash n, and byte 0x0D becomes
    // backslash x0D; tabs and printable bytes pass unchanged, so every value fits on one line.
    std::string r;
    for (unsigned char c : v) {
        if (c == '\\') {
            r += "\\\\";
        } else if (c == '\n') {
            r += "\\n";
        } else if (c < 0x20 && c != '\t') {
            // Four characters of escape plus the terminator.
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            r += buf;
        } else {
            r += (char)c;
        }
    }
    return r;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool unescapeValue(const std::string &v, std::string &out)
{
    out.clear();
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\') {
            out += v[i];
            continue;
        }
        // A backslash at the end, an unknown escape, or x without two hex digits fails, and load
        // then counts the whole line as bad.
        if (++i >= v.size())
            return false;
        if (v[i] == '\\') {
            out += '\\';
        } else if (v[i] == 'n') {
            out += '\n';
        } else if (v[i] == 'x' && i + 2 < v.size() && hexDigit(v[i + 1]) >= 0 && hexDigit(v[i + 2]) >= 0) {
            out += (char)(hexDigit(v[i + 1]) * 16 + hexDigit(v[i + 2]));
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// Creates parents first by recursion, each with mode 0700; an existing path that is not a
// directory fails, and EEXIST from a concurrent creation counts as success.
bool mkdirs(const std::string &dir)
{
    if (dir.empty())
        return false;
    struct stat st;
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    std::size_t slash = dir.find_last_of('/');
    // slash > 0 stops the recursion at the root, so /a makes no call for an empty string.
    if (slash != std::string::npos && slash > 0 && !mkdirs(dir.substr(0, slash)))
        return false;
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool writeAll(int fd, const std::string &data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        // Interrupted writes are retried; a zero-byte write counts as failure, so the loop cannot
        // spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (std::size_t)n;
    }
    return true;
}
} // namespace

UserPreferenceManager *UserPreferenceManager::getInstance(VkApp *app, const char *name)
{
    if (!instance) {
        // Order: the explicit name, the given app's name, the global application's name, then
        // vexa. Arguments are ignored once an instance exists.
        std::string stem = name && *name ? name : app ? app->name() : theApplication ? theApplication->name() : "vexa";
        // Example: tools/edit becomes tools_edit, so the stem cannot leave the vexa directory.
        for (char &c : stem)
            if (c == '/')
                c = '_';
        // An empty stem becomes _ and .. becomes _.., so the file name never starts with a dot.
        if (stem.empty() || stem[0] == '.')
            stem = "_" + stem;
        instance = new UserPreferenceManager(stem);
    }
    return instance;
}

void UserPreferenceManager::resetInstance()
{
    // The next getInstance builds a new instance, which reads the file again.
    delete instance;
    instance = nullptr;
}

UserPreferenceManager::UserPreferenceManager(const std::string &name)
{
    _path = configDir() + "/vexa/" + name + ".prefs";
    load();
}

bool UserPreferenceManager::validKey(const char *key)
{
    // Keys must survive the line format: no colon, which ends the key, no line breaks, and no
    // leading #, which load treats as a comment.
    if (!key || !*key || std::strchr(key, ':') || std::strchr(key, '\n') || std::strchr(key, '\r'))
        return false;
    std::size_t n = std::strlen(key);
    // No leading or trailing blanks either; n is at least 1 here, since empty keys were rejected
    // above.
    return key[0] != ' ' && key[0] != '\t' && key[0] != '#' && key[n - 1] != ' ' && key[n - 1] != '\t';
}

bool UserPreferenceManager::load()
{
    _values.clear();
    // Reset on every call, so a reload starts from nothing.
    _keepFile = false;
    // A file that cannot be read is kept from being written over.
    auto unreadable = [this](const char *why) {
        _keepFile = true;
        imsg_print(IMSG_WARNING, "Unable to read the preference file %s: %s; it is left as it is.\n", -1, _path.c_str(),
                   why);
        return false;
    };
    // Not blocking: a FIFO or a device under the name must not stop the
    // program; only a regular file is read.
    int fd = open(_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT)
            return unreadable(imsg_strerror(errno));
        // A link to no file is the user's own (its target moved, or is on a
        // disk not mounted yet): it is not replaced by a file of ours.
        struct stat link;
        if (lstat(_path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return unreadable("it is a symbolic link to no file");
        // An absent file is the normal first run: nothing is loaded, and save may create it.
        return false;
    }
    struct stat st;
    std::string data;
    const char *problem = nullptr;
    int err = 0;
    if (fstat(fd, &st) != 0) {
        err = errno;
    } else if (!S_ISREG(st.st_mode)) {
        problem = "it is not a regular file";
    } else if (st.st_size > kMaxFileSize) {
        problem = "it is too large";
    } else {
        char buf[8192];
        ssize_t n;
        // The size is checked again while reading, since the file may grow after fstat.
        while ((n = read(fd, buf, sizeof buf)) != 0) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                err = errno;
                break;
            }
            if (data.size() + (std::size_t)n > (std::size_t)kMaxFileSize) {
                problem = "it is too large";
                break;
            }
            data.append(buf, (std::size_t)n);
        }
    }
    close(fd);
    if (problem || err)
        return unreadable(problem ? problem : imsg_strerror(err));

    // A line that cannot be read is skipped; the others count. The file is
    // then never written over, so that what was skipped is not lost.
    int lineNo = 0, firstBad = 0, bad = 0;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t end = data.find('\n', pos);
        if (end == std::string::npos)
            end = data.size();
        // Lines split at newline; a final newline ends the loop without an extra empty line, since
        // pos then equals the size.
        std::string line = data.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (line.empty() || line[0] == '#')
            continue;
        std::size_t colon = line.find(':');
        // A line with no colon gives an empty key, which validKey rejects.
        std::string key = colon == std::string::npos ? "" : line.substr(0, colon);
        std::string value;
        // Format is key, colon, one space, escaped value: width: 12 gives width and 12, width:12
        // is bad, and width: alone gives an empty value.
        if (line.find('\0') != std::string::npos || !validKey(key.c_str()) ||
            (colon + 1 < line.size() && line[colon + 1] != ' ') ||
            !unescapeValue(colon + 2 <= line.size() ? line.substr(colon + 2) : "", value)) {
            if (!bad++)
                firstBad = lineNo;
            continue;
        }
        // A later line for the same key overrides an earlier one.
        _values[key] = value;
    }
    if (bad) {
        _keepFile = true;
        imsg_print(IMSG_WARNING,
                   "Ignoring %d line(s) of the preference file %s that cannot be read (the first is line %d); the "
                   "file is left as it is.\n",
                   -1, bad, _path.c_str(), firstBad);
    }
    // True even with bad lines, as the good ones were loaded; false when nothing could be read.
    return true;
}

bool UserPreferenceManager::save(const char *path)
{
    // Only the own path is guarded by _keepFile; another path may still be written.
    const std::string named = path && *path ? path : _path;
    // Said once when it was read.
    if (_keepFile && named == _path)
        return false;
    auto cannot = [&named](int err) {
        imsg_print(IMSG_WARNING, "Unable to save the preferences to %s: %s\n", -1, named.c_str(), imsg_strerror(err));
        return false;
    };
    // A link (dotfiles kept in a folder of their own) is written through:
    // the new file is made beside the file it leads to and takes that
    // file's place, and the link stays.
    std::string target = named;
    struct stat link;
    if (lstat(named.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // A link to no file makes realpath fail, and the save fails rather than replacing the
        // link.
        char *resolved = realpath(named.c_str(), nullptr);
        if (!resolved)
            return cannot(errno);
        target = resolved;
        std::free(resolved);
    }
    std::size_t slash = target.find_last_of('/');
    // Example: /p.prefs gives / as the directory, and a bare name gives the current one.
    std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    if (!mkdirs(dir))
        return cannot(errno);
    // Every save writes the whole set, under a comment line that load skips.
    std::string text = "# Saved preferences; rewritten on exit.\n";
    for (const auto &[key, value] : _values)
        text += key + ": " + escapeValue(value) + "\n";

    // A size limit or a full disk fails the save, and a signal meanwhile
    // leaves nothing behind: the old file stays as it was.
    pfm_xfsz_guard sizeLimit;
    fileutl_new_t *file = fileutl_new_open_ext(target.c_str(), FILEUTL_NEW_REPLACE);
    if (!file)
        return cannot(errno);
    const int fd = fileno(file->stream);
    // Owner-only mode is set before any data goes in; fsync puts the data on disk before commit
    // makes it the file under the name.
    if (fchmod(fd, 0600) != 0 || !writeAll(fd, text) || fsync(fd) != 0) {
        // errno is saved before discard, which may change it.
        const int err = errno;
        fileutl_new_discard(file);
        return cannot(err);
    }
    if (fileutl_new_commit(file) != 0)
        return cannot(errno);
    return true;
}

bool UserPreferenceManager::getBooleanResource(const char *key, int &value) const
{
    bool b = false;
    if (!getBooleanResource(key, b))
        return false;
    // Uses the bool overload's spellings; value is left unchanged when that returns false.
    value = b ? 1 : 0;
    return true;
}

bool UserPreferenceManager::getBooleanResource(const char *key, bool &value) const
{
    if (!key)
        return false;
    auto it = _values.find(key);
    if (it == _values.end())
        return false;
    const std::string &v = it->second;
    // Only these exact spellings are accepted; any other value, such as TRUE, returns false and
    // leaves value unchanged.
    if (v == "true" || v == "True" || v == "1" || v == "on" || v == "yes") {
        value = true;
        return true;
    }
    if (v == "false" || v == "False" || v == "0" || v == "off" || v == "no") {
        value = false;
        return true;
    }
    return false;
}

bool UserPreferenceManager::getStringResource(const char *key, PLOX_CString &value) const
{
    if (!key)
        return false;
    auto it = _values.find(key);
    if (it == _values.end())
        return false;
    value = it->second.c_str();
    return true;
}

bool UserPreferenceManager::getColorResource(const char *key, Pixel &pixel)
{
    PLOX_CString name;
    // A colour is looked up or allocated only when the key exists.
    return getStringResource(key, name) && lookupColor(name, pixel);
}

bool UserPreferenceManager::putBooleanResource(const char *key, bool value)
{
    return putStringResource(key, value ? "true" : "false");
}

bool UserPreferenceManager::putStringResource(const char *key, const char *value)
{
    if (!validKey(key))
        return false;
    _values[key] = value ? value : "";
    return true;
}

bool UserPreferenceManager::putColorResource(const char *key, const char *colorName)
{
    // Empty names are refused rather than stored.
    return colorName && *colorName && putStringResource(key, colorName);
}

bool UserPreferenceManager::putColorResource(const char *key, Pixel pixel)
{
    PLOX_CString name;
    // A pixel not obtained by name is read back from the colormap and stored as hex.
    if (!getColorNameByPixel(pixel, name)) {
        Widget w = colorWidget();
        if (!w)
            return false;
        XColor c = {};
        c.pixel = pixel;
        Colormap cmap = DefaultColormapOfScreen(XtScreen(w));
        XtVaGetValues(w, XmNcolormap, &cmap, nullptr);
        XQueryColor(XtDisplay(w), cmap, &c);
        // Top 8 bits of each 16-bit channel: red 0xFFFF, green 0x8000 and blue 0 give #FF8000.
        name.Format("#%02X%02X%02X", c.red >> 8, c.green >> 8, c.blue >> 8);
        // Remembered so a later lookup of this name reuses the pixel without allocating.
        rememberColor(name, pixel);
    }
    return putStringResource(key, name);
}

Widget UserPreferenceManager::colorWidget() const
{
    Widget w = _widget ? _widget : theApplication ? theApplication->baseWidget() : nullptr;
    // Gadgets have no window, so the nearest widget ancestor supplies screen and colormap.
    while (w && !XtIsWidget(w))
        w = XtParent(w);
    return w;
}

bool UserPreferenceManager::lookupColor(const char *name, Pixel &pixel)
{
    if (!name || !*name)
        return false;
    auto it = _pixelsByName.find(name);
    if (it != _pixelsByName.end()) {
        pixel = it->second;
        return true;
    }
    Widget w = colorWidget();
    if (!w)
        return false;
    Colormap cmap = DefaultColormapOfScreen(XtScreen(w));
    XtVaGetValues(w, XmNcolormap, &cmap, nullptr);
    XColor screen = {}, exact = {};
    // The screen value is the colour actually allocated, which may differ from exact on a limited
    // colormap.
    if (!XAllocNamedColor(XtDisplay(w), cmap, name, &screen, &exact))
        return false;
    rememberColor(name, screen.pixel);
    pixel = screen.pixel;
    return true;
}

bool UserPreferenceManager::getColorNameByPixel(Pixel pixel, PLOX_CString &name) const
{
    auto it = _namesByPixel.find(pixel);
    if (it == _namesByPixel.end())
        return false;
    name = it->second.c_str();
    return true;
}

void UserPreferenceManager::rememberColor(const char *name, Pixel pixel)
{
    if (!name || !*name)
        return;
    _pixelsByName[name] = pixel;
    // emplace keeps the first name seen for a pixel while the name map is overwritten: after red
    // and #FF0000 map to one pixel, that pixel still names red.
    _namesByPixel.emplace(pixel, name);
}
