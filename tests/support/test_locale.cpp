/*
 * Makes sure that the locales a test asks for can be loaded, building missing ones with localedef
 * into a folder of the build tree. ensure_locales first checks whether every name is built in or
 * loads from the system; only when one does not does it turn to the build folder, where build
 * names the charmap through charmap_of and runs localedef in a child through run_program. The
 * caller then points LOCPATH at the folder it hands back.
 */
#include "test_locale.h"

#include "test_files.h"
#include "test_run.h"

#include <locale.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vexa_test {
namespace {

bool built_in(const std::string &name)
{
    // These names are taken as always present, so they are never loaded, checked or built.
    return name == "C" || name == "POSIX" || name == "C.UTF-8" || name == "C.utf8";
}

// Whether the locale loads with LOCPATH as it is now in this process.
bool loads(const std::string &name)
{
    // A locale object is made only to see whether the name resolves, then freed.
    locale_t l = newlocale(LC_ALL_MASK, name.c_str(), (locale_t)0);
    if (!l)
        return false;
    freelocale(l);
    return true;
}

// The charmap of a locale name's codeset part.
std::string charmap_of(const std::string &codeset)
{
    static const struct {
        const char *codeset, *charmap;
    } table[] = {{"eucJP", "EUC-JP"},    {"SJIS", "SHIFT_JIS"}, {"BIG5", "BIG5"},    {"Big5", "BIG5"},
                 {"GB18030", "GB18030"}, {"GBK", "GBK"},        {"eucKR", "EUC-KR"}, {"UTF-8", "UTF-8"}};
    for (const auto &e : table)
        if (codeset == e.codeset)
            return e.charmap;
    // Codesets not in the table are passed on as they stand, so a name such as "ISO-8859-1"
    // reaches localedef unchanged.
    return codeset;
}

// Builds one locale into `folder`: in a private folder first, then renamed
// into place, so that tests that build it at the same time do not meet.
bool build(const std::string &folder, const std::string &name, std::string *error)
{
    // The name is split at its first dot: "ja_JP.eucJP" gives the input "ja_JP" and the charmap
    // "EUC-JP".
    const size_t dot = name.find('.');
    if (dot == std::string::npos) {
        *error = "no codeset in the locale name " + name;
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string work = folder + "/.build.XXXXXX";
    // The work folder lies inside the target folder, so the rename that follows stays on one file
    // system.
    if (!mkdtemp(work.data())) {
        *error = "cannot make a folder in " + folder;
        return false;
    }
    RunOptions options;
    options.timeout_seconds = 300;
    // -c makes localedef write its output even when it warns; success is judged by LC_CTYPE below,
    // and the status only goes into the message.
    RunResult r = run_program({"/usr/bin/localedef", "-c", "--no-warnings=ascii", "-i", name.substr(0, dot), "-f",
                               charmap_of(name.substr(dot + 1)), work + "/" + name},
                              options);
    // When another test has already put the locale in place the rename can fail; the error is
    // ignored and the check below still passes because the locale is there.
    std::filesystem::rename(work + "/" + name, folder + "/" + name, ec);
    remove_tree(work);
    if (!exists(folder + "/" + name + "/LC_CTYPE")) {
        *error = "localedef could not build " + name + " (status " + std::to_string(r.status) + "): " + r.err;
        return false;
    }
    return true;
}

} // namespace

bool ensure_locales(const std::vector<std::string> &names, std::string *locpath, std::string *error)
{
    locpath->clear();
    bool all = true;
    for (const std::string &n : names)
        all = all && (built_in(n) || (!std::getenv("LOCPATH") && loads(n)));
    if (all)
        return true;
    const std::string folder = std::string(VEXA_BINARY_DIR) + "/test-locales";
    // Locales built by an earlier run are reused; only missing ones are built, and the first
    // failure returns with its message.
    for (const std::string &n : names)
        if (!built_in(n) && !exists(folder + "/" + n + "/LC_CTYPE") && !build(folder, n, error))
            return false;
    *locpath = folder;
    // The folder is handed back whenever any name was not found on the system, also when nothing
    // had to be built.
    return true;
}

} // namespace vexa_test
