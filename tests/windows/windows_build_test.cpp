// vexa_kestrin.exe built from windows/ with mingw-w64, its exports checked
// with objdump -p, and run under wine next to the Linux program on the same
// files: reports, exit statuses and merge results must agree, line ends
// aside.
#include <gtest/gtest.h>

#include "test_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using vexa_test::read_file;

struct Result {
    int status = -1;
    std::string out;
};

std::string without_cr(std::string text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

std::string on_path(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::stringstream entries(path ? path : "");
    std::string dir;
    while (std::getline(entries, dir, ':'))
        if (!dir.empty() && dir[0] == '/' && access((fs::path(dir) / name).c_str(), X_OK) == 0)
            return (fs::path(dir) / name).string();
    return "";
}

// Runs `args` (a bare program name is looked up on PATH) in `cwd` with
// `env` added, `unset` removed and `input` on standard input, for at most
// `timeout` seconds (0: no bound); standard output captured, standard error
// appended to `log`.
Result run(const std::vector<std::string> &args, const fs::path &cwd, const fs::path &log,
           const std::vector<std::pair<std::string, std::string>> &env = {}, const std::string &input = "",
           const std::vector<std::string> &unset = {}, int timeout = 0)
{
    std::vector<std::string> argv = args;
    if (argv[0].find('/') == std::string::npos)
        argv[0] = on_path(argv[0]);
    vexa_test::RunResult r = vexa_test::run_program(
        argv, {.input = input, .cwd = cwd.string(), .env = env, .unset_env = unset, .timeout_seconds = timeout});
    std::ofstream(log, std::ios::binary | std::ios::app) << r.err;
    return {r.status, r.out};
}

std::string wine_program()
{
    for (const char *candidate : {"wine64", "wine"}) {
        std::string found = on_path(candidate);
        if (!found.empty())
            return found;
    }
    return access("/usr/lib/wine/wine64", X_OK) == 0 ? "/usr/lib/wine/wine64" : "";
}

// The server of the wine found, which may live beside the loader only.
std::string wineserver_program()
{
    std::string found = on_path("wineserver");
    if (!found.empty() || wine_program().empty())
        return found;
    fs::path beside = fs::canonical(wine_program()).parent_path() / "wineserver";
    return access(beside.c_str(), X_OK) == 0 ? beside.string() : "";
}

// Runs `body` holding `lock_path` locked: the tests run side by side.
template <class Body> void locked(const fs::path &lock_path, Body body)
{
    int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(lock, 0) << lock_path;
    if (lock >= 0)
        flock(lock, LOCK_EX);
    struct Unlock {
        int fd;
        ~Unlock()
        {
            if (fd >= 0)
                close(fd);
        }
    } unlock{lock};
    body();
}

class WindowsBuild : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (on_path("x86_64-w64-mingw32-g++-posix").empty() || on_path("x86_64-w64-mingw32-objdump").empty())
            missing_ = "the mingw-w64 toolchain (g++-mingw-w64-x86-64) is not installed";
        else if (wine_program().empty() || wineserver_program().empty())
            missing_ = "wine (wine64) is not installed";
    }

    void SetUp() override
    {
        if (!missing_.empty())
            GTEST_SKIP() << "Windows build not tested: " << missing_ << "; scripts/install-deps installs it";
        work_ = fs::path(VEXA_BINARY_DIR) / "windows-test";
        fs::create_directories(work_);
        log_ = work_ / (test_name() + ".log");
        fs::remove(log_);
    }

    // Configures and builds windows/ once per build tree (later calls only
    // bring it up to date); the executable's path, or empty on failure.
    fs::path build()
    {
        fs::path dir = fs::path(VEXA_BINARY_DIR) / "windows-build";
        fs::path exe = dir / "bin" / "vexa_kestrin.exe";
        fs::create_directories(dir);
        locked(dir.string() + ".lock", [&] { build_locked(dir); });
        if (!fs::exists(exe))
            return fs::path();
        for (const char *name : {"vexa_kestrin.exe", "nt_layer_check.exe"})
            built_.emplace_back(dir / "bin" / name, fs::last_write_time(dir / "bin" / name));
        return exe;
    }

    void build_locked(const fs::path &dir)
    {
        std::string source = std::string(VEXA_SOURCE_DIR) + "/windows";
        std::string toolchain = std::string(VEXA_SOURCE_DIR) + "/cmake/mingw-w64-x86_64.cmake";
        // Configured once: each configuration takes a new build date, and
        // a new date relinks the program under the other tests' wine. The
        // build configures again by itself when windows/ changes.
        if (!fs::exists(dir / "CMakeCache.txt")) {
            Result configure = run({CMAKE_COMMAND_PATH, "-S", source, "-B", dir.string(),
                                    "-DCMAKE_TOOLCHAIN_FILE=" + toolchain, "-DCMAKE_BUILD_TYPE=Release"},
                                   work_, log_);
            EXPECT_EQ(configure.status, 0) << read_file(log_);
        }
        long jobs = sysconf(_SC_NPROCESSORS_ONLN);
        Result made =
            run({CMAKE_COMMAND_PATH, "--build", dir.string(), "-j", std::to_string(jobs > 0 ? jobs : 2)}, work_, log_);
        EXPECT_EQ(made.status, 0) << made.out << read_file(log_);
        EXPECT_EQ(made.out.find("warning:"), std::string::npos) << made.out;
    }

    // Runs a Windows program under wine in the shared prefix, with `env`
    // added to that of every wine run: no display, and nothing of wine's own
    // that needs one or the network (the .NET and HTML runtimes' installers,
    // menu entries).
    Result run_wine(std::vector<std::string> args, const fs::path &cwd, const fs::path &prefix,
                    const std::string &input = "", std::vector<std::pair<std::string, std::string>> env = {},
                    int timeout = 0)
    {
        args.insert(args.begin(), wine_program());
        return run(args, cwd, log_, wine_env(prefix, std::move(env)), input, {"DISPLAY", "WAYLAND_DISPLAY"}, timeout);
    }

    static std::vector<std::pair<std::string, std::string>>
    wine_env(const fs::path &prefix, std::vector<std::pair<std::string, std::string>> env)
    {
        env.insert(env.end(),
                   {{"WINEPREFIX", prefix.string()},
                    {"WINESERVER", wineserver_program()},
                    {"WINEDEBUG", "-all"},
                    {"WINEDLLOVERRIDES", "mscoree,mshtml,winemenubuilder.exe=d"}});
        return env;
    }

    // Runs `body` with the prefix that the tests share, inside one wine
    // session that lasts until it returns. A session's server (started with
    // no persistence by Debian's wrapper) ends as soon as its last program
    // does, and a program that starts meanwhile loses its connection and
    // ends with status 1 ("wine client error: recvmsg: Connection reset by
    // peer"), its output lost. So a keeper holds the session open while the
    // cases run, and the sessions of the tests take turns: each waits until
    // its server has ended before the next begins. The first session of a
    // new prefix sets it up; the mark of a finished prefix names the wine
    // that made it, and a prefix without it is made anew.
    template <class Body> void in_wine_session(Body body)
    {
        fs::path prefix = work_ / "wineprefix", mark = prefix / "vexa-prepared";
        std::string wine_version = run({wine_program(), "--version"}, work_, log_).out;
        locked(work_ / "wineprefix.lock", [&] {
            if (!fs::exists(mark) || read_file(mark) != wine_version) {
                fs::remove_all(prefix);
                fs::create_directories(prefix); // wine makes a prefix only in a folder that exists
                Result boot = run_wine({"wineboot", "--init"}, work_, prefix, "", {}, 600);
                ASSERT_EQ(boot.status, 0) << "wineboot --init\n" << read_file(log_);
                ASSERT_EQ(end_of_session(prefix), 0) << "wineserver -w\n" << read_file(log_);
                std::ofstream(mark, std::ios::binary) << wine_version;
            }
            const std::string ready = "vexa-session-open";
            vexa_test::Child keeper = vexa_test::start_program({wine_program(), "cmd.exe", "/k", "echo", ready},
                                                               {.input_held_open = true,
                                                                .cwd = work_.string(),
                                                                .env = wine_env(prefix, {}),
                                                                .unset_env = {"DISPLAY", "WAYLAND_DISPLAY"},
                                                                .timeout_seconds = 600});
            ASSERT_TRUE(keeper.wait_for_output(ready, 300 * 1000)) << keeper.out() << keeper.err();
            body(prefix);
            keeper.close_input();
            vexa_test::RunResult kept = keeper.finish();
            EXPECT_EQ(kept.status, 0) << kept.err;
            EXPECT_EQ(end_of_session(prefix), 0) << "wineserver -w\n" << read_file(log_);
        });
    }

    // Waits until the server of the prefix's session has ended.
    int end_of_session(const fs::path &prefix)
    {
        return run({wineserver_program(), "-w"}, work_, log_, {{"WINEPREFIX", prefix.string()}}, "", {}, 600).status;
    }

    // What the test ran must be what it built: a build of another test
    // that relinks an executable under a running wine fails at random.
    void TearDown() override
    {
        for (const auto &[exe, time] : built_)
            EXPECT_TRUE(fs::last_write_time(exe) == time) << exe << " was rebuilt while the test ran it";
    }
    std::vector<std::pair<fs::path, fs::file_time_type>> built_;

    static std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    static std::string missing_;
    fs::path work_, log_;
};

std::string WindowsBuild::missing_;

// Every function that the engine headers mark for export, and the list of
// the program's own exports (the directory merge's steps among them).
std::set<std::string> required_exports()
{
    std::set<std::string> names = {"ks_codeset_init_language",
                                   "ks_codeset_exit",
                                   "ks_codeset_convert_encodings",
                                   "ks_codeset_get_locale_codeset",
                                   "ks_codeset_detect_codeset",
                                   "_ks_codeset_jpn_codeset_msg_table_adr",
                                   "diff_report_diff",
                                   "diff_report_ddiff",
                                   "_diff_diff_msg_table_adr",
                                   "_qmr_text_file_delta_msg_table_adr",
                                   "_ddiff_directory_mgrs_msg_table_adr",
                                   "_tbs_shared_msg_table_adr",
                                   "decide_now",
                                   "apply_unchanged",
                                   "single_change",
                                   "conflict_merge",
                                   "double_check",
                                   "recreate_rename_outfile"};
    const std::regex declared(R"((QMR|DDIFF)_EXPORT[^;(]*?\b((qmr|ddiff)_\w+)\s*\()");
    for (const char *header : {"qmr.h", "ddiff.h"}) {
        std::string text = read_file(fs::path(VEXA_SOURCE_DIR) / "engine/include/vexa" / header);
        for (std::sregex_iterator it(text.begin(), text.end(), declared), end; it != end; ++it)
            names.insert((*it)[2].str());
    }
    return names;
}

TEST_F(WindowsBuild, ExportsTheEngineReportsAndMessageTables)
{
    fs::path exe = build();
    ASSERT_FALSE(exe.empty());
    Result dump = run({"x86_64-w64-mingw32-objdump", "-p", exe.string()}, work_, log_);
    ASSERT_EQ(dump.status, 0);
    // The export name table: "[ordinal] name" rows after its heading.
    std::set<std::string> exported;
    size_t at = dump.out.find("[Ordinal/Name Pointer] Table");
    ASSERT_NE(at, std::string::npos) << "no export table";
    std::stringstream rows(dump.out.substr(at));
    std::string row;
    std::getline(rows, row);
    const std::regex entry(R"(^\s*\[\s*\d+\]\s+(\S+)\s*$)");
    std::smatch m;
    while (std::getline(rows, row) && std::regex_match(row, m, entry))
        exported.insert(m[1].str());

    std::set<std::string> required = required_exports();
    EXPECT_GT(required.size(), 40u) << "the headers' export marks were not found";
    for (const auto &name : required)
        EXPECT_TRUE(exported.count(name)) << name << " is not exported";
}

TEST_F(WindowsBuild, PosixLayerChecksPassUnderWine)
{
    fs::path exe = build();
    ASSERT_FALSE(exe.empty());
    fs::path dir = work_ / "nt_layer";
    fs::remove_all(dir);
    fs::create_directories(dir);
    in_wine_session([&](const fs::path &prefix) {
        Result r = run_wine({(exe.parent_path() / "nt_layer_check.exe").string(), "."}, dir, prefix);
        EXPECT_EQ(r.status, 0) << r.out << read_file(log_);
        EXPECT_EQ(without_cr(r.out), "0 failed\n");
    });
}

TEST_F(WindowsBuild, AgreesWithTheLinuxProgramUnderWine)
{
    fs::path exe = build();
    ASSERT_FALSE(exe.empty());
    fs::path lin = work_ / "linux", win = work_ / "win";
    for (const fs::path &d : {lin, win}) {
        fs::remove_all(d);
        fs::create_directories(d);
        std::ofstream(d / "before.txt") << "alpha\nbeta\ngamma\ndelta\n";
        std::ofstream(d / "after.txt") << "alpha\nBETA\ngamma\ndelta\nepsilon\n";
        std::ofstream(d / "base.txt") << "one\ntwo\nthree\nfour\n";
        std::ofstream(d / "mine.txt") << "one\n2\nthree\nfour\n";
        std::ofstream(d / "theirs.txt") << "one\ntwo\nthree\nfour\nfive\n";
        std::ofstream(d / "a.ddiff") << "DDIFF_Format: 1\n11:release 1.0 \n"
                                        "6:README 6:obj:11 1:0 0: 10:1765843200 0: \n"
                                        "3:src 6:obj:12 1:1 0: 10:1765843200 0: \n"
                                        "9:notes.txt 6:obj:13 1:0 0: 10:1765843200 0: \n"
                                        "6:latest 6:obj:14 1:2 11:release-1.0 10:1765843200 0: \n";
        std::ofstream(d / "b.ddiff") << "DDIFF_Format: 1\n11:release 1.1 \n"
                                        "6:README 6:obj:21 1:0 0: 10:1765929600 0: \n"
                                        "3:src 6:obj:12 1:1 0: 10:1765843200 0: \n"
                                        "11:CHANGES.txt 6:obj:13 1:0 0: 10:1765843200 0: \n"
                                        "6:latest 6:obj:24 1:2 11:release-1.1 10:1765929600 0: \n";
    }
    const std::string linux_program = std::string(VEXA_BIN_DIR) + "/vexa_kestrin";

    struct Case {
        std::vector<std::string> args;
        int status;
        const char *output;                       // a merge result to compare, or null
        std::vector<std::string> linux_args = {}; // when the Linux run differs
        std::string input = "";                   // answers to the merge's questions
        bool report = false;                      // the output is a report: line ends aside
    } cases[] = {
        {{"before.txt", "after.txt"}, 1, nullptr},
        {{"-diff_format", "before.txt", "after.txt"}, 1, nullptr},
        {{"-serial_format", "before.txt", "after.txt"}, 1, nullptr},
        // No window here: -window and -tiny only set the column count.
        {{"-columns", "100", "-window", "before.txt", "after.txt"},
         1,
         nullptr,
         {"-columns", "100", "before.txt", "after.txt"}},
        {{"-tiny", "before.txt", "after.txt"}, 1, nullptr, {"-columns", "164", "before.txt", "after.txt"}},
        {{"before.txt", "before.txt"}, 0, nullptr},
        // Standard error goes to NUL here, then follows standard output.
        {{"-compare_out", "report.txt", "-serial_format", "before.txt", "after.txt"}, 1, "report.txt", {}, "", true},
        {{"-out", "merged.txt", "-base", "base.txt", "mine.txt", "theirs.txt"}, 0, "merged.txt"},
        // Without a base every change is a question, answered on standard input.
        {{"-out", "asked.txt", "base.txt", "mine.txt", "theirs.txt"}, 0, "asked.txt", {}, "y\nn\ny\ny\n"},
        {{"-directory", "a.ddiff", "b.ddiff"}, 1, nullptr},
        {{"-directory", "-serial_format", "a.ddiff", "b.ddiff"}, 1, nullptr},
        {{"-directory", "-out", "merged.ddiff", "-base", "a.ddiff", "a.ddiff", "b.ddiff"}, 0, "merged.ddiff"},
    };
    in_wine_session([&](const fs::path &prefix) {
        for (const auto &c : cases) {
            std::string shown;
            for (const auto &a : c.args)
                shown += a + " ";
            SCOPED_TRACE(shown);
            std::vector<std::string> on_linux{linux_program}, on_windows{exe.string()};
            const auto &linux_args = c.linux_args.empty() ? c.args : c.linux_args;
            on_linux.insert(on_linux.end(), linux_args.begin(), linux_args.end());
            on_windows.insert(on_windows.end(), c.args.begin(), c.args.end());
            Result expected = run(on_linux, lin, log_, {{"TZ", "UTC"}}, c.input);
            Result got = run_wine(on_windows, win, prefix, c.input, {{"TZ", "UTC"}});
            // Seen once in CI: wine ended a run with status 1 and nothing on
            // either stream, while every other case and every other run of
            // the test passed. Such a run goes once more; a fault of the
            // program's own fails the second run too.
            if (got.status != c.status && got.out.empty()) {
                std::ofstream(log_, std::ios::binary | std::ios::app)
                    << "[run again after status " << got.status << " with no output: " << shown << "]\n";
                got = run_wine(on_windows, win, prefix, c.input, {{"TZ", "UTC"}});
            }
            EXPECT_EQ(expected.status, c.status);
            EXPECT_EQ(got.status, c.status) << read_file(log_);
            EXPECT_EQ(without_cr(got.out), expected.out);
            if (c.output) {
                EXPECT_TRUE(fs::exists(win / c.output));
                std::string got_output = read_file(win / c.output);
                EXPECT_EQ(c.report ? without_cr(got_output) : got_output, read_file(lin / c.output));
            }
        }

        // The version lines: the engine's own line comes from the program's file.
        Result versions = run_wine({exe.string(), "-VerAll"}, win, prefix, "", {{"TZ", "UTC"}});
        EXPECT_EQ(versions.status, 0);
        const std::regex lines(R"(vexa_kestrin {22}\S+ \(\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d  \d{4}\)\r?\n)"
                               R"(libzorvaqmr {23}\S+ \(\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d  \d{4}\)\r?\n)");
        EXPECT_TRUE(std::regex_match(versions.out, lines)) << versions.out;
    });
}

} // namespace
