// Saved user preferences: booleans, texts and colours under string keys,
// kept in a file under the XDG configuration directory.
#ifndef GU_USERPREFERENCEMANAGER_H
#define GU_USERPREFERENCEMANAGER_H

#include "mcl/plox.h"

#include <X11/Intrinsic.h>
#include <map>
#include <string>

class VkApp;

class UserPreferenceManager {
public:
    // The manager of the process, created (and its file read) on the first
    // call. The file is named after `name`, else after the application
    // (`app`, else the current application), else "vexa".
    static UserPreferenceManager *getInstance(VkApp *app = nullptr, const char *name = nullptr);
    // Drops the instance of the process (tests use it to read anew).
    static void resetInstance();

    // The file: $XDG_CONFIG_HOME/vexa/<name>.prefs, with ~/.config for an
    // unset or relative XDG_CONFIG_HOME.
    const std::string &path() const { return _path; }
    // The widget whose colormap resolves colour names.
    void setWidget(Widget w) { _widget = w; }

    // Reads answer false and leave the value unchanged when the key has no
    // value (or, for booleans, a value that is no boolean).
    bool getBooleanResource(const char *key, int &value) const;
    bool getBooleanResource(const char *key, bool &value) const;
    bool getStringResource(const char *key, PLOX_CString &value) const;
    bool getColorResource(const char *key, Pixel &pixel);
    // Writes answer false for a key that cannot be stored (empty, or with a
    // colon, newline or leading/trailing blank).
    bool putBooleanResource(const char *key, bool value);
    bool putStringResource(const char *key, const char *value);
    bool putColorResource(const char *key, Pixel pixel);
    bool putColorResource(const char *key, const char *colorName);
    bool hasResource(const char *key) const { return key && _values.count(key) != 0; }

    // Colour names: resolved once per name and cached both ways, so that
    // writing colours back needs no X request.
    bool lookupColor(const char *name, Pixel &pixel);
    bool getColorNameByPixel(Pixel pixel, PLOX_CString &name) const;
    void rememberColor(const char *name, Pixel pixel);

    // Writes every value to the file (or to `path`) through a new file in the
    // same directory renamed into place; for a symbolic link, in the
    // directory of the file it leads to, whose place the new file takes (the
    // link stays). Answers false, with a warning, when it cannot be written;
    // the old file then stays as it was. A file that could not be read whole
    // is never written over (its warning came when it was read).
    bool save(const char *path = nullptr);
    // Reads the file again, replacing the values: lines that cannot be read
    // are skipped with one warning, the others taken; only a regular file is
    // read, and a symbolic link to no file is left as it is, with a warning.
    // Answers whether a file was taken.
    bool load();

private:
    explicit UserPreferenceManager(const std::string &name);
    static bool validKey(const char *key);
    Widget colorWidget() const;

    std::string _path;
    bool _keepFile = false; // the file was not read whole
    std::map<std::string, std::string> _values;
    std::map<std::string, Pixel> _pixelsByName;
    std::map<Pixel, std::string> _namesByPixel;
    Widget _widget = nullptr;
};

#endif
