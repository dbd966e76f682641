// Whole-program runs of vexa_xkestrin on the test binary's own Xvfb: the
// program is started with arguments and a test-hook script, in a private
// configuration folder, and its status, output and hook log come back.
// Include <gtest/gtest.h> before this header.
#pragma once

#include "test_support.h"
#include "xtest_support.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace xkrun {

// The test support library's file helpers, under the names these tests use.
inline std::string readFile(const std::string &path) { return vexa_test::read_file(path); }

inline void writeFile(const std::string &path, const std::string &text) { vexa_test::write_file(path, text); }

inline bool fileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// The part of a hook record after " NAME=" up to the next blank.
inline std::string field(const std::string &record, const std::string &name)
{
    std::size_t at = record.find(" " + name + "=");
    if (at == std::string::npos)
        return "";
    at += name.size() + 2;
    return record.substr(at, record.find(' ', at) - at);
}

// The value of a state record (a rendition text's or a text field's),
// unescaped; "<none>" when the record has none.
inline std::string valueOf(const std::string &record)
{
    std::size_t at = record.find(" value=");
    if (at == std::string::npos)
        return "<none>";
    std::size_t end = record.find(" top_line=", at);
    std::string v = record.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            ++i;
            out += v[i] == 'n' ? '\n' : v[i] == 't' ? '\t' : v[i];
        } else {
            out += v[i];
        }
    }
    return out;
}

// Points DISPLAY at the test binary's Xvfb; empty, with the reason, when
// none can be started.
inline std::string useTestDisplay()
{
    std::string error;
    std::string display = vexa::xtest::server_display(&error);
    if (display.empty())
        return error.empty() ? "no X server" : error;
    setenv("DISPLAY", display.c_str(), 1);
    return "";
}

// The locale the program takes (in a child about to run it): LANG, with
// no LC_ALL or LC_CTYPE above it.
inline void useLocale(const char *lang)
{
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LANG", lang, 1);
}

// A test with the binary's Xvfb as DISPLAY and a fresh folder of its own.
class Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string problem = useTestDisplay();
        ASSERT_TRUE(problem.empty()) << problem;
    }
    vexa_test::TempDir temp{"xk_test"};
    const std::string dir = temp.path();
    // Three small contributors with a change, an insertion, a deletion and
    // a moved line among them: a.txt, b.txt and c.txt.
    void writeThreeContributors() const
    {
        writeFile(dir + "/a.txt", "one\ntwo\nthree\nfour\nfive\nsix\n");
        writeFile(dir + "/b.txt", "one\n2\nthree\nfour\nfive and more\nsix\nseven\n");
        writeFile(dir + "/c.txt", "zero\none\ntwo\nthree\nfive\nsix\n");
    }
    // The saved preferences.
    std::string prefs() const { return readFile(dir + "/vexa/xkestrin.prefs"); }
};

struct Run {
    int status = -1;    // exit status, or -1 when it did not exit
    int signal = 0;     // the signal that ended it
    std::string out;    // standard output
    std::string err;    // standard error
    std::string log;    // the hook's records
    double seconds = 0; // wall time of the run
    std::vector<std::string> records() const
    {
        std::vector<std::string> lines;
        std::stringstream ss(log);
        std::string line;
        while (std::getline(ss, line))
            lines.push_back(line);
        return lines;
    }
};

// A run of the program that goes on while the test sends it input.
struct Running {
    pid_t pid = -1;
    std::string dir;
    std::chrono::steady_clock::time_point start;
};

// Starts the program in `dir` (its configuration folder, script, log and
// output files live there) with the arguments and the hook script; argv[0]
// is `name`, and its locale `lang` (see useLocale). A run that outlives
// 120 s is killed. `inChild`, when given, runs in the new process just
// before the program is started (limits, other standard streams, a shorter
// alarm).
inline Running start(const std::string &dir, const std::vector<std::string> &args, const std::string &script,
                     const char *name = "vexa_xkestrin", const char *lang = "C",
                     const std::function<void()> &inChild = {})
{
    Running r;
    r.dir = dir;
    std::string scriptPath = dir + "/script";
    writeFile(scriptPath, script);
    unlink((scriptPath + ".log").c_str());
    std::string outPath = dir + "/out", errPath = dir + "/err";
    r.start = std::chrono::steady_clock::now();
    r.pid = fork();
    if (r.pid == 0) {
        setenv("VEXA_TEST_HOOK", scriptPath.c_str(), 1);
        unsetenv("VEXA_TEST_HOOK_LOG");
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        useLocale(lang);
        if (chdir(dir.c_str()) != 0 || !freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr))
            _exit(126);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(name));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        alarm(120);
        if (inChild)
            inChild();
        execv(VEXA_BIN_DIR "/vexa_xkestrin", argv.data());
        _exit(127);
    }
    return r;
}

// The hook's records so far.
inline std::string logOf(const Running &r) { return readFile(r.dir + "/script.log"); }

// Whether the program has ended (it is left to finish to collect).
inline bool ended(const Running &r)
{
    siginfo_t info{};
    return waitid(P_PID, (id_t)r.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == r.pid;
}

// Whether the program ends within `ms` milliseconds (it is left to finish
// to collect).
inline bool endsWithin(const Running &r, int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ended(r)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        usleep(20000);
    }
    return true;
}

// Waits until `nth` records of the log begin with `prefix`, at most `ms`
// milliseconds; the nth such record, or "" when they did not come (or the
// program ended).
inline std::string waitForRecord(const Running &r, const std::string &prefix, int nth = 1, int ms = 60000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        std::stringstream ss(logOf(r));
        std::string line;
        int seen = 0;
        while (std::getline(ss, line))
            if (line.rfind(prefix, 0) == 0 && ++seen == nth)
                return line;
        if (std::chrono::steady_clock::now() > end || ended(r))
            return "";
        usleep(20000);
    }
}

// Lets the program's "await PATH" go on.
inline void release(const Running &r, const std::string &name) { writeFile(r.dir + "/" + name, ""); }

// Waits for the program to end.
inline Run finish(Running &r)
{
    Run out;
    int wstatus = 0;
    waitpid(r.pid, &wstatus, 0);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - r.start).count();
    out.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    out.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    out.out = readFile(r.dir + "/out");
    out.err = readFile(r.dir + "/err");
    out.log = logOf(r);
    return out;
}

// Runs the program to its end (see start).
inline Run run(const std::string &dir, const std::vector<std::string> &args, const std::string &script,
               const char *name = "vexa_xkestrin", const char *lang = "C", const std::function<void()> &inChild = {})
{
    Running r = start(dir, args, script, name, lang, inChild);
    return finish(r);
}

} // namespace xkrun
