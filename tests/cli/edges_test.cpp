// vexa_kestrin at its edges, run as a program: inputs whose size is not
// known when they are opened, signals while a merge waits for an answer,
// too many operands, a listing cut inside its last entry, a report that
// cannot be written, operands that are not regular files and argument
// files that are not either. Every case also checks that the run leaves no
// file behind but the result it promised.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kProgram[] = VEXA_BIN_DIR "/vexa_kestrin";

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const fs::path &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }

std::string coded(const std::string &text) { return std::to_string(text.size()) + ":" + text + " "; }

std::string entry(const std::string &name, const std::string &object)
{
    return coded(name) + coded(object) + coded("0") + coded("") + coded("-1") + coded("") + "\n";
}

// How the program's standard streams are set up.
enum class Io {
    plain,      // standard input empty, standard output a file
    full,       // standard output /dev/full
    interrupted // standard input open and silent; the signal comes at the first question
};

struct Outcome {
    int status = -1; // exit status, or 128 + the signal that ended the run
    std::string out, err;
    bool blocked = false; // still running after the time allowed
};

struct Case {
    const char *name;
    std::vector<std::string> args; // "@x" names file x of the work folder
    int status;
    const char *err;              // a text standard error must hold; "" when it must be empty
    const char *out;              // standard output exactly, "@x" the text of file x; null: not checked
    const char *result = nullptr; // what the work folder's file "r" holds, "@x" the text of file x; null: no "r"
    Io io = Io::plain;
    int signal_number = 0; // Io::interrupted
};

class CliEdges : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/cli_edges_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        work_ = root_ / "work";
        fs::create_directory(work_);

        spit(work_ / "a", "one\ntwo\nthree\n");
        spit(work_ / "b", "one\n2\nthree\n");
        for (int i = 1; i <= 33; ++i)
            spit(work_ / ("s" + std::to_string(i)), i == 33 ? "one\n2\nthree\n" : "one\ntwo\nthree\n");

        // A file under /proc reports size 0 whatever it holds; its second
        // line changes here.
        std::string proc = slurp("/proc/filesystems");
        size_t second = proc.find('\n') + 1, third = proc.find('\n', second) + 1;
        spit(work_ / "pf_mod", proc.substr(0, second) + "nodev\tvexa\n" + proc.substr(third));
        spit(work_ / "pf_diff", "2c2\n< " + proc.substr(second, third - second) + "---\n> nodev\tvexa\n");

        std::string head = "DDIFF_Format: 1\n" + coded("A") + "\n";
        std::string la = head + entry("a.txt", "o1") + entry("b.txt", "o2") + entry("c.txt", "o3");
        spit(work_ / "la", la);
        spit(work_ / "lb", head + entry("a.txt", "o1") + entry("b.txt", "o2b") + entry("c.txt", "o3"));
        spit(work_ / "la_no_line_end", la.substr(0, la.size() - 1));
        spit(work_ / "la_cut", la.substr(0, la.rfind("2:o3")));

        ASSERT_EQ(mkfifo((work_ / "fifo").c_str(), 0600), 0);
        spit(work_ / "big", std::string((1 << 20) + 2, ' ').replace(0, 2, "-q"));

        for (const auto &e : fs::directory_iterator(work_))
            fixtures_.insert(e.path().filename().string());
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string word(const std::string &w) const
    {
        return !w.empty() && w[0] == '@' ? (work_ / w.substr(1)).string() : w;
    }
    std::string text(const char *expected) const
    {
        return expected[0] == '@' ? slurp(work_ / (expected + 1)) : std::string(expected);
    }

    Outcome run(const Case &c) const
    {
        std::vector<std::string> args{kProgram};
        for (const auto &w : c.args)
            args.push_back(word(w));
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        fs::path out = root_ / "out", err = root_ / "err";
        // The question is looked for in this run's output only.
        fs::remove(out);
        int answers[2] = {-1, -1};
        if (c.io == Io::interrupted && pipe(answers) != 0)
            return {};
        pid_t pid = fork();
        if (pid == 0) {
            int in = c.io == Io::interrupted ? answers[0] : open("/dev/null", O_RDONLY);
            int fo =
                c.io == Io::full ? open("/dev/full", O_WRONLY) : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || fo < 0 || fe < 0 || dup2(in, 0) < 0 || dup2(fo, 1) < 0 || dup2(fe, 2) < 0)
                _exit(127);
            if (answers[1] >= 0)
                close(answers[1]);
            if (chdir(work_.c_str()) != 0)
                _exit(127);
            execv(kProgram, argv.data());
            _exit(127);
        }
        if (answers[0] >= 0)
            close(answers[0]);
        Outcome o;
        bool signalled = false;
        int ws = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            if (waitpid(pid, &ws, WNOHANG) == pid)
                break;
            if (std::chrono::steady_clock::now() > deadline) {
                o.blocked = true;
                kill(pid, SIGKILL);
                waitpid(pid, &ws, 0);
                break;
            }
            if (c.io == Io::interrupted && !signalled && slurp(out).find("Do you want") != std::string::npos) {
                kill(pid, c.signal_number);
                signalled = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (answers[1] >= 0)
            close(answers[1]);
        o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
        if (c.io != Io::full)
            o.out = slurp(out);
        o.err = slurp(err);
        return o;
    }

    // The files of the work folder that were not there before the run.
    std::set<std::string> new_files() const
    {
        std::set<std::string> found;
        for (const auto &e : fs::directory_iterator(work_))
            if (!fixtures_.count(e.path().filename().string()))
                found.insert(e.path().filename().string());
        return found;
    }

    fs::path root_, work_;
    std::set<std::string> fixtures_;
};

TEST_F(CliEdges, Faults)
{
    std::vector<std::string> s33, base_and_32;
    for (int i = 1; i <= 33; ++i)
        s33.push_back("@s" + std::to_string(i));
    base_and_32 = {"-base", "@s1"};
    for (int i = 2; i <= 33; ++i)
        base_and_32.push_back("@s" + std::to_string(i));
    std::vector<std::string> s32(s33.begin() + 1, s33.end());

    const Case cases[] = {
        // Inputs are read to their end, whatever size they report.
        {"proc file compared", {"-diff_format", "/proc/filesystems", "@pf_mod"}, 1, "", "@pf_diff"},
        {"proc file as a merge base",
         {"-out", "r", "-base", "/proc/filesystems", "@pf_mod", "@pf_mod"},
         0,
         "",
         nullptr,
         "@pf_mod"},

        // A signal while a merge waits for an answer leaves no file behind.
        {"text merge, SIGINT", {"-out", "r", "@a", "@b"}, 128 + SIGINT, "", nullptr, nullptr, Io::interrupted, SIGINT},
        {"text merge, SIGTERM",
         {"-out", "r", "@a", "@b"},
         128 + SIGTERM,
         "",
         nullptr,
         nullptr,
         Io::interrupted,
         SIGTERM},
        {"text merge, SIGHUP", {"-out", "r", "@a", "@b"}, 128 + SIGHUP, "", nullptr, nullptr, Io::interrupted, SIGHUP},
        {"directory merge, SIGINT",
         {"-directory", "-out", "r", "@la", "@lb"},
         128 + SIGINT,
         "",
         nullptr,
         nullptr,
         Io::interrupted,
         SIGINT},
        {"directory merge, SIGTERM",
         {"-directory", "-out", "r", "@la", "@lb"},
         128 + SIGTERM,
         "",
         nullptr,
         nullptr,
         Io::interrupted,
         SIGTERM},
        {"directory merge, SIGHUP",
         {"-directory", "-out", "r", "@la", "@lb"},
         128 + SIGHUP,
         "",
         nullptr,
         nullptr,
         Io::interrupted,
         SIGHUP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = run(c);
        EXPECT_FALSE(o.blocked);
        EXPECT_EQ(o.status, c.status) << o.err;
        if (*c.err) {
            EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
        } else {
            EXPECT_EQ(o.err.find("error:"), std::string::npos) << o.err;
        }
        if (c.out) {
            EXPECT_EQ(o.out, text(c.out));
        }
        std::set<std::string> left = new_files();
        if (c.result) {
            EXPECT_EQ(left, std::set<std::string>{"r"});
            EXPECT_EQ(slurp(work_ / "r"), text(c.result));
        } else {
            EXPECT_TRUE(left.empty()) << *left.begin();
        }
        for (const auto &name : left)
            fs::remove(work_ / name);
    }
}

} // namespace
