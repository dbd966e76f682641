// Start-up of the real program: the version request and the exported
// version line, the choice between the text and the directory application,
// failed sessions shown with the library's status, and the startup dialog
// while a large session is made.
#include <gtest/gtest.h>

#include "xkestrin_run.h"

#include "tbs_version_id.h"
#include "vk/VkTestHook.h"
#include "xkestrin_msg.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

const char *msg(int index) { return _xkestrin_msg_table.texts[index]; }

const std::string kStartupPosted = "dialog template name=xkestrin text= buttons= answer=none";
const std::string kWatchStartup = "watch progresss/message\nwatch progresss/message#2\n";

std::string errorDialog(const std::string &text)
{
    return "dialog error name=Error text=" + VkTestHook::escape(text) + " buttons=OK answer=1";
}

class Startup : public xkrun::Test {
protected:
    void SetUp() override
    {
        xkrun::Test::SetUp();
        xkrun::writeFile(dir + "/a.txt", "one\ntwo\nthree\n");
        xkrun::writeFile(dir + "/b.txt", "one\n2\nthree\n");
        xkrun::writeFile(dir + "/before.ddiff", xkrun::readFile(VEXA_SOURCE_DIR "/examples/listing_before.ddiff"));
        xkrun::writeFile(dir + "/after.ddiff", xkrun::readFile(VEXA_SOURCE_DIR "/examples/listing_after.ddiff"));
    }
};

// The version words print the banner and the program's version line: its
// name in 33 columns, the release label and the build date as `date` writes
// it. The line is the one that the exported pair formats.
TEST_F(Startup, VersionRequestPrintsTheBannerAndTheVersionLine)
{
    char line[256];
    int length = vexa_xkestrin_sprintf_verid(line);
    EXPECT_EQ(length, (int)std::strlen(line));
    const std::string head = "vexa_xkestrin" + std::string(20, ' ') + " " VEXA_RELEASE_LABEL " (";
    ASSERT_EQ(std::string(line).rfind(head, 0), 0u) << line;
    const std::regex date(R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] \d\d:\d\d:\d\d \S+ \d{4}\)\n)");
    EXPECT_TRUE(std::regex_match(line + head.size(), date)) << line;

    const std::string banner = std::string(msg(XKM_APP_TITLE)) + " (VEXA version)\n";
    for (const char *word : {"-VERALL", "-Version", "-ver", "-VerAll"}) {
        xkrun::Run r = xkrun::run(dir, {word, "a", "b"}, "");
        EXPECT_EQ(r.status, 0) << word;
        EXPECT_EQ(r.out, banner + line) << word;
        EXPECT_EQ(r.err, "") << word;
        EXPECT_EQ(r.log, "") << word; // no toolkit, no hook
    }
    // Only the first argument, and only those words.
    xkrun::Run second = xkrun::run(dir, {"a", "-Version"}, "answer 1\n");
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_NE(second.log.find(VkTestHook::escape(std::string(msg(XKM_UNKNOWN_OPTION)) + "Version\n")),
              std::string::npos)
        << second.log;
    xkrun::Run longer = xkrun::run(dir, {"-Versions", "a", "b"}, "answer 1\n");
    EXPECT_EQ(longer.status, 1);
    EXPECT_EQ(longer.out, "");
}

// The pair is in the program's dynamic symbol table, as global functions.
TEST(StartupExports, VersionPairIsExported)
{
    vexa_test::RunResult nm = vexa_test::run_program({NM_PATH, "-D", "--defined-only", VEXA_BIN_DIR "/vexa_xkestrin"});
    ASSERT_EQ(nm.status, 0) << nm.err;
    for (const char *name : {"vexa_xkestrin_print_verid", "vexa_xkestrin_sprintf_verid"})
        EXPECT_TRUE(std::regex_search(nm.out, std::regex(std::string(" T ") + name + "\n"))) << name << "\n" << nm.out;
}

// "-dir" anywhere in an option word (argv[0] included) makes a directory
// run: the text files are then not coded directory files. Other words make
// a text run, which compares them and shows the compare window.
TEST_F(Startup, OptionWordsChooseTheTextOrTheDirectoryApplication)
{
    struct Case {
        std::vector<std::string> args;
        const char *argv0;
        bool directory;
    } cases[] = {
        {{"a.txt", "b.txt"}, "vexa_xkestrin", false},
        {{"-redir", "a.txt", "b.txt"}, "vexa_xkestrin", false},
        {{"-fname", "x-dir", "a.txt", "b.txt"}, "vexa_xkestrin", false}, // not an option word
        {{"-x-dir", "a.txt", "b.txt"}, "vexa_xkestrin", true},
        {{"-directory", "a.txt", "b.txt"}, "vexa_xkestrin", true},
        {{"a.txt", "b.txt"}, "-dir-tool", true},
    };
    for (const Case &c : cases) {
        xkrun::Run r = xkrun::run(dir, c.args, c.directory ? "answer 1\n" : "state header_label#2\nquit\n", c.argv0);
        EXPECT_EQ(r.status, 1) << c.args[0];
        std::vector<std::string> records = r.records();
        ASSERT_EQ(records.size(), 2u) << r.log;
        EXPECT_EQ(records[0], kStartupPosted);
        if (c.directory) {
            EXPECT_NE(records[1].find("File is not in ddiff coded format: \"a.txt\""), std::string::npos) << records[1];
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(records[1], "state header_label#2 sensitive=1 managed=1 value=[2] b.txt");
        }
    }
    // Coded directory files compare in a directory run and show their
    // compare window.
    xkrun::Run listing =
        xkrun::run(dir, {"-dir", "before.ddiff", "after.ddiff"}, kWatchStartup + "state header_label#2\nquit\n");
    EXPECT_EQ(listing.status, 1);
    EXPECT_NE(listing.log.find("label=Loading Window..."), std::string::npos) << listing.log;
    EXPECT_NE(listing.log.find("state header_label#2 sensitive=1 managed=1 value=[2] after.ddiff"), std::string::npos)
        << listing.log;
}

// Identical contributors: the question whether to exit. Yes ends the
// comparison with 0; No shows the window, and quitting it also ends
// with 0.
TEST_F(Startup, IdenticalContributorsAskWhetherToExit)
{
    xkrun::writeFile(dir + "/same.txt", "one\ntwo\nthree\n");
    const std::string question = std::string("dialog question name=Question text=") + msg(XKM_FILES_IDENTICAL) + " " +
        msg(XKM_EXIT_NOW_QUESTION) + " buttons=" + msg(XKM_YES) + "|" + msg(XKM_NO);
    xkrun::Run yes = xkrun::run(dir, {"a.txt", "same.txt"}, "answer 1\n");
    EXPECT_EQ(yes.status, 0);
    EXPECT_EQ(yes.log, kStartupPosted + "\n" + question + " answer=1\n");

    xkrun::Run no = xkrun::run(dir, {"a.txt", "same.txt"}, "answer 0\nstate tool_status#2\nactivate exit\n");
    EXPECT_EQ(no.status, 0);
    EXPECT_EQ(no.log,
              kStartupPosted + "\n" + question + " answer=0\nstate tool_status#2 sensitive=1 managed=1 label=0 " +
                  msg(XKM_DIFFERENCES) + "\nactivate exit ok\n");
    // Only a run with a window saves the preferences.
    EXPECT_NE(xkrun::readFile(dir + "/vexa/xkestrin.prefs").find("text_file_op*dimensions: "), std::string::npos);
}

// A display that cannot be opened is named as it was asked for on the
// command line (in full or shortened as the toolkit takes it), else as
// $DISPLAY names it.
TEST_F(Startup, UnopenableDisplayIsNamed)
{
    for (const char *option : {"-display", "-d"}) {
        xkrun::Run r = xkrun::run(dir, {option, ":97", "a.txt", "b.txt"}, "");
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.err, "xkestrin: cannot open display \":97\"\n") << option;
    }
    const std::string own = getenv("DISPLAY");
    setenv("DISPLAY", ":97", 1);
    xkrun::Run r = xkrun::run(dir, {"a.txt", "b.txt"}, "");
    setenv("DISPLAY", own.c_str(), 1);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "xkestrin: cannot open display \":97\"\n");
}

// Any X error ends the run with status 1 after a report of six lines on
// standard error, without a further request to the server (so without
// saving the preferences).
TEST_F(Startup, XErrorIsReportedAndEndsTheRun)
{
    xkrun::Run r = xkrun::run(dir, {"a.txt", "b.txt"}, "xerror\nquit\n");
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> lines;
    std::stringstream ss(r.err);
    for (std::string line; std::getline(ss, line);)
        if (line.rfind("xkestrin: warning: fonts", 0) != 0)
            lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u) << r.err;
    EXPECT_EQ(lines[0], "X Error of failed request:  BadWindow (invalid Window parameter)");
    EXPECT_EQ(lines[1], "Major opcode of failed request:  8  X_MapWindow");
    EXPECT_EQ(lines[2], "Minor opcode of failed request:  0");
    unsigned long resource = 0, serial = 0, next = 0;
    EXPECT_EQ(std::sscanf(lines[3].c_str(), "Resource id in failed request:  %lu", &resource), 1) << lines[3];
    EXPECT_EQ(std::sscanf(lines[4].c_str(), "Serial number of failed request:  %lu", &serial), 1) << lines[4];
    EXPECT_EQ(std::sscanf(lines[5].c_str(), "Next serial number to be used:  %lu", &next), 1) << lines[5];
    EXPECT_NE(resource, 0u);
    EXPECT_GT(next, serial);
    EXPECT_FALSE(xkrun::fileExists(dir + "/vexa/xkestrin.prefs"));

    // Reports of errors as Xlib hands them over: names by opcode (none for
    // extensions and the unused core numbers), numbers at full width.
    struct Case {
        const char *event;
        std::string name;
        std::string resource;
        std::string serial;
    } cases[] = {
        {"9 200 3 4294967301 1099511627776", "200  Oops, invalid request code!", "4294967301", "1099511627776"},
        {"1 127 0 0 7", "127  X_NoOperation", "0", "7"},
        {"1 120 0 5 7", "120  Oops, invalid request code!", "5", "7"},
        {"1 75 0 5 7", "75  X_PolyText", "5", "7"},
        {"1 77 0 5 7", "77  X_ImageText", "5", "7"},
        {"1 119 0 5 7", "119  X_GetModifierMapping", "5", "7"},
        {"1 0 0 5 7", "0  Oops, invalid request code!", "5", "7"},
    };
    for (const Case &c : cases) {
        xkrun::Run e = xkrun::run(dir, {"a.txt", "b.txt"}, std::string("xerror_event ") + c.event + "\nquit\n");
        EXPECT_EQ(e.status, 1) << c.event;
        EXPECT_NE(e.err.find("Major opcode of failed request:  " + c.name + "\n"), std::string::npos) << e.err;
        EXPECT_NE(e.err.find("Resource id in failed request:  " + c.resource + "\n"), std::string::npos) << e.err;
        EXPECT_NE(e.err.find("Serial number of failed request:  " + c.serial + "\n"), std::string::npos) << e.err;
    }
}

// A session that cannot be made shows the library's status (the path and
// the reason) in the error dialog and ends the run with 1, without saving
// preferences.
TEST_F(Startup, FailedSessionShowsTheStatusAndExitsOne)
{
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
    xkrun::writeFile(dir + "/binary.dat", std::string("text\0more\n", 10));
    ASSERT_EQ(symlink("loop", (dir + "/loop").c_str()), 0);
    std::string longPath;
    while (longPath.size() <= PATH_MAX)
        longPath += "./";
    longPath += "b.txt";
    struct Case {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{"a.txt", "missing.txt"}, std::string("missing.txt\n") + msg(XKM_FILE_DOES_NOT_EXIST)},
        {{"folder", "a.txt"}, std::string("folder\n") + msg(XKM_FILE_NOT_REGULAR)},
        {{"-out", "r", "a.txt", "b.txt", "gone"}, std::string("gone\n") + msg(XKM_FILE_DOES_NOT_EXIST)},
        {{"-dir", "before.ddiff", "none.ddiff"}, std::string("none.ddiff\n") + msg(XKM_FILE_DOES_NOT_EXIST)},
        // Other reasons are the system's.
        {{"a.txt", "loop"}, "loop\nToo many levels of symbolic links"},
        {{"a.txt", longPath}, longPath + "\nFile name too long"},
    };
    for (const Case &c : cases) {
        xkrun::Run r = xkrun::run(dir, c.args, "answer 1\n");
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_EQ(r.log, kStartupPosted + "\n" + errorDialog(c.text) + "\n");
        EXPECT_EQ(r.err, "");
    }

    // The library words a binary file itself; the status names the file,
    // as for a missing one, and the path is in its message too.
    xkrun::Run binary = xkrun::run(dir, {"a.txt", "binary.dat"}, "answer 1\n");
    EXPECT_EQ(binary.status, 1);
    std::vector<std::string> records = binary.records();
    ASSERT_EQ(records.size(), 2u) << binary.log;
    EXPECT_EQ(records[1].rfind("dialog error name=Error text=binary.dat\\n", 0), 0u) << records[1];
    EXPECT_NE(records[1].find("\"binary.dat\" is not a 'text file'"), std::string::npos) << records[1];

    // 33 files never reach the library: the command line refuses them.
    std::vector<std::string> many;
    for (int i = 0; i < 33; ++i)
        many.push_back("a.txt");
    xkrun::Run tooMany = xkrun::run(dir, many, "answer 1\n");
    EXPECT_EQ(tooMany.status, 1);
    EXPECT_EQ(tooMany.log, errorDialog(std::string(msg(XKM_TOO_MANY_FILES)) + "\n\n\n" + msg(XKM_USAGE)) + "\n");
    EXPECT_FALSE(xkrun::readFile(dir + "/vexa/xkestrin.prefs").size());
}

// Three files of 900,000 lines with many differences: the startup dialog
// shows "Comparing..." with a scale that only grows, then
// "Loading Window..." while the main window is built, then "Done".
TEST_F(Startup, StartupDialogShowsProgressWhileALargeSessionIsMade)
{
    std::string a, b, c;
    const int lines = 900000;
    a.reserve(lines * 24);
    b.reserve(lines * 24);
    c.reserve(lines * 24);
    // Appended piece by piece: no temporary string per line, which a
    // sanitized build pays for dearly.
    for (int i = 0; i < lines; ++i) {
        const std::string n = std::to_string(i);
        for (std::string *file : {&a, &b, &c}) {
            *file += "line ";
            *file += n;
        }
        a += " some text here\n";
        b += i % 7 == 0 ? " changed\n" : " some text here\n";
        c += i % 5 == 0 ? " other\n" : " some text here\n";
    }
    xkrun::writeFile(dir + "/big_a", a);
    xkrun::writeFile(dir + "/big_b", b);
    xkrun::writeFile(dir + "/big_c", c);

    // A sanitized build compares for a minute and more on a loaded
    // machine: the run gets the test's whole time rather than two minutes.
    xkrun::Run r = xkrun::run(dir, {"big_a", "big_b", "big_c"}, kWatchStartup + "quit\n", "vexa_xkestrin", "C",
                              [] { alarm(280); });
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> records = r.records();
    ASSERT_GE(records.size(), 4u) << r.log;
    EXPECT_EQ(records[0], kStartupPosted);
    EXPECT_EQ(records[1], "watch progresss/message sensitive=1 managed=1 label=Comparing...");
    EXPECT_EQ(records[2], "watch progresss/message#2 sensitive=1 managed=1 value=0");
    ASSERT_GE(records.size(), 5u) << r.log;
    EXPECT_EQ(records[records.size() - 2], "watch progresss/message sensitive=1 managed=1 label=Loading Window...");
    EXPECT_EQ(records.back(), "watch progresss/message sensitive=1 managed=1 label=Done");
    std::vector<int> values;
    for (std::size_t i = 2; i + 2 < records.size(); ++i) {
        const std::string prefix = "watch progresss/message#2 sensitive=1 managed=1 value=";
        ASSERT_EQ(records[i].rfind(prefix, 0), 0u) << records[i];
        values.push_back(std::stoi(records[i].substr(prefix.size())));
    }
    for (std::size_t i = 1; i < values.size(); ++i)
        EXPECT_GT(values[i], values[i - 1]);
    EXPECT_LE(values.back(), 100);
    // The library reports at most once a second: a run that compared for
    // longer than that has shown the scale grow.
    if (r.seconds > 2.0) {
        EXPECT_GE(values.size(), 2u) << r.seconds << " s";
    }
    std::printf("scale values over %.1f s:", r.seconds);
    for (int v : values)
        std::printf(" %d", v);
    std::printf("\n");
}

// The names that the program defines in its dynamic symbol table, read
// from the file as the dynamic linker sees them, C++ names demangled
// (empty when it is no 64-bit ELF file).
std::set<std::string> exportedNames(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    Elf64_Ehdr header;
    if (file.size() < sizeof header || file.compare(0, SELFMAG, ELFMAG) != 0 || file[EI_CLASS] != ELFCLASS64)
        return names;
    std::memcpy(&header, file.data(), sizeof header);
    auto section = [&](unsigned index) {
        Elf64_Shdr s{};
        std::memcpy(&s, file.data() + header.e_shoff + index * header.e_shentsize, sizeof s);
        return s;
    };
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM)
            continue;
        const Elf64_Shdr strings = section(symbols.sh_link);
        for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= symbols.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, file.data() + symbols.sh_offset + at, sizeof symbol);
            if (symbol.st_shndx == SHN_UNDEF || !symbol.st_name)
                continue;
            const char *name = file.data() + strings.sh_offset + symbol.st_name;
            int status = -1;
            char *plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
            names.insert(status == 0 && plain ? plain : name);
            std::free(plain);
        }
    }
    return names;
}

// What the program says it exports is in its dynamic symbol table: the
// libraries it loads and the widget's users find them there.
TEST(ProgramExports, EveryNameItExportsIsInItsDynamicSymbolTable)
{
    const std::set<std::string> exported = exportedNames(VEXA_BIN_DIR "/vexa_xkestrin");
    ASSERT_FALSE(exported.empty());
    const char *const names[] = {
        // start-up, the application, the message table, the menus
        "x_error_g", "DiffMergeApp::m_surpress_warnings", "_xkestrin_msg_table", "File_Menu", "Edit_Menu", "View_Menu",
        "Tools_Menu",
        // the codeset functions
        "ks_codeset_detect_codeset", "ks_codeset_convert_encodings", "_ks_codeset_jpn_codeset_msg_table",
        // the tooltip widget
        "xcgLiteClueWidgetClass", "XcgLiteClueAddWidget", "XcgLiteClueAddCallback", "XcgLiteClueGetHelpString",
        "XcgLiteCluePopup", "XcgLiteCluePopdown", "XcgLiteClueDeleteWidget", "XcgLiteClueSetSensitive",
        // the rendition text widget: its class, its action table, the
        // creation procedures of its input and output objects and the
        // destroy callback of its per-display data
        "xmRendTextClassRec", "xmRendTextWidgetClass", "_XmdefaultRendTextActionsTable",
        "_XmdefaultRendTextActionsTableSize", "_XmRendTextInputCreate", "_XmRendTextOutputCreate",
        "_XmRendTextFreeContextData", "XmCreateRendText", "XmCreateScrolledRendText", "XmRendTextGetString",
        "XmRendTextLineToPos"};
    for (const char *name : names)
        EXPECT_EQ(exported.count(name), 1u) << name;
}

} // namespace
