// vexa_kestrin at its edges, run as a program: inputs whose size is not
// known when they are opened, signals while a merge waits for an answer,
// too many operands, a listing cut inside its last entry, a report that
// cannot be written, operands that are not regular files and argument
// files that are not either. Every case also checks that the run leaves no
// file behind but the result it promised.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;
using namespace vexa_test;

namespace {

// How the program's standard streams are set up.
enum class Io {
    plain,      // standard input empty, standard output captured
    full,       // standard output /dev/full
    interrupted // standard input open and silent; the signal comes at the first question
};

struct Case {
    std::string name;
    std::vector<std::string> args; // "@x" names file x of the work folder
    int status;                    // exit status, or 128 + the signal that ended the run
    const char *err;               // a text standard error must hold; "": no error at all
    const char *out;               // standard output exactly, "@x" the text of file x; null: not checked
    const char *result = nullptr;  // what the work folder's file "r" holds, "@x" the text of file x; null: no "r"
    Io io = Io::plain;
    int signal_number = 0; // Io::interrupted
};

class CliEdges : public ::testing::Test {
protected:
    void SetUp() override
    {
        write("a", "one\ntwo\nthree\n");
        write("b", "one\n2\nthree\n");
        for (int i = 1; i <= 33; ++i)
            write("s" + std::to_string(i), i == 33 ? "one\n2\nthree\n" : "one\ntwo\nthree\n");

        // A file under /proc reports size 0 whatever it holds; its second
        // line changes here.
        std::string proc = read_file("/proc/filesystems");
        size_t second = proc.find('\n') + 1, third = proc.find('\n', second) + 1;
        write("pf_mod", proc.substr(0, second) + "nodev\tvexa\n" + proc.substr(third));
        write("pf_diff", "2c2\n< " + proc.substr(second, third - second) + "---\n> nodev\tvexa\n");

        std::string la = listing_text("A", {entry("a.txt", "o1"), entry("b.txt", "o2"), entry("c.txt", "o3")});
        write("la", la);
        write("lb", listing_text("A", {entry("a.txt", "o1"), entry("b.txt", "o2b"), entry("c.txt", "o3")}));
        write("la_no_line_end", la.substr(0, la.size() - 1));
        write("la_cut", la.substr(0, la.rfind("2:o3")));

        ASSERT_EQ(mkfifo(work_.path("fifo").c_str(), 0600), 0);
        write("big", std::string((1 << 20) + 2, ' ').replace(0, 2, "-q"));

        for (const auto &e : fs::directory_iterator(work_.path()))
            fixtures_.insert(e.path().filename().string());
    }

    void write(const std::string &leaf, const std::string &text) const { work_.write(leaf, text); }
    std::string word(const std::string &w) const { return !w.empty() && w[0] == '@' ? work_.path(w.substr(1)) : w; }
    std::string text(const char *expected) const
    {
        return expected[0] == '@' ? read_file(work_.path(expected + 1)) : std::string(expected);
    }

    RunResult run(const Case &c) const
    {
        std::vector<std::string> args{program("vexa_kestrin")};
        for (const auto &w : c.args)
            args.push_back(word(w));
        Io io = c.io;
        Child child = start_child(
            [&args, io] {
                // A signal whose default dumps a core leaves none here.
                struct rlimit none = {0, 0};
                setrlimit(RLIMIT_CORE, &none);
                if (io == Io::full && dup2(open("/dev/full", O_WRONLY), 1) < 0)
                    return 126;
                // Both ends stay open in the program: its reads wait for ever.
                int answers[2];
                if (io == Io::interrupted && (pipe(answers) != 0 || dup2(answers[0], 0) < 0))
                    return 126;
                std::vector<char *> argv;
                for (const auto &a : args)
                    argv.push_back(const_cast<char *>(a.c_str()));
                argv.push_back(nullptr);
                execv(argv[0], argv.data());
                return 127;
            },
            {.cwd = work_.path(), .timeout_seconds = 20});
        if (io == Io::interrupted && child.wait_for_output("Do you want", 20000))
            kill(child.pid(), c.signal_number);
        return child.finish();
    }

    // The files of the work folder that were not there before the run.
    std::set<std::string> new_files() const
    {
        std::set<std::string> found;
        for (const auto &e : fs::directory_iterator(work_.path()))
            if (!fixtures_.count(e.path().filename().string()))
                found.insert(e.path().filename().string());
        return found;
    }

    TempDir work_{"cli_edges"};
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

    std::vector<Case> cases = {
        // Inputs are read to their end, whatever size they report.
        {"proc file compared", {"-diff_format", "/proc/filesystems", "@pf_mod"}, 1, "", "@pf_diff"},
        {"proc file as a merge base",
         {"-out", "r", "-base", "/proc/filesystems", "@pf_mod", "@pf_mod"},
         0,
         "",
         nullptr,
         "@pf_mod"},

        // More than 32 pathnames are refused, not cut.
        {"33 operands", s33, 1, "error: Too many pathnames were given (at most 32).\n", nullptr},
        {"a base and 32 operands", base_and_32, 1, "error: Too many pathnames were given (at most 32).\n", nullptr},
        {"32 operands", s32, 1, "", nullptr},

        // A listing cut inside its last entry is malformed; one that only
        // lacks its last line end is whole.
        {"listing cut inside its last entry",
         {"-directory", "-out", "r", "-base", "@la", "@la", "@la_cut"},
         1,
         "error: Unable to read a coded string from this file.\n",
         nullptr},
        {"listing without its last line end",
         {"-directory", "@la", "@la_no_line_end"},
         0,
         "",
         "Directories are identical\n"},

        // The report's write errors end the run with a message and status 1.
        {"identical files, full disk",
         {"@a", "@s1"},
         1,
         "error: Unable to write to standard output: No space left",
         nullptr,
         nullptr,
         Io::full},
        {"different files, full disk",
         {"@a", "@b"},
         1,
         "error: Unable to write to standard output: No space left",
         nullptr,
         nullptr,
         Io::full},
        {"merge, full disk",
         {"-out", "r", "-base", "@a", "@a", "@b"},
         1,
         "error: Unable to write to standard output: No space left",
         nullptr,
         nullptr,
         Io::full},

        // An operand that is not a regular file is refused without waiting.
        {"two files, one a FIFO", {"@a", "fifo"}, 1, "\"fifo\" is not a 'text file'", ""},
        {"three files, one a FIFO", {"@a", "fifo", "@b"}, 1, "\"fifo\" is not a 'text file'", ""},
        {"merge base a FIFO", {"-out", "r", "-base", "fifo", "@a", "@b"}, 1, "\"fifo\" is not a 'text file'", ""},
        {"listing a FIFO", {"-directory", "@la", "fifo"}, 1, "File is not in ddiff coded format: \"fifo\"", ""},
        {"two files, one a device", {"@a", "/dev/zero"}, 1, "\"/dev/zero\" is not a 'text file'", ""},

        // An argument file must be a regular file of at most a megabyte.
        {"argument file a device",
         {"-argfile", "/dev/zero"},
         1,
         "error: Argument file \"/dev/zero\" is not a regular file.\n",
         nullptr},
        {"argument file a FIFO",
         {"-argfile", "fifo"},
         1,
         "error: Argument file \"fifo\" is not a regular file.\n",
         nullptr},
        {"argument file over a megabyte",
         {"-argfile", "big"},
         1,
         "error: Argument file \"big\" is larger than 1048576 bytes.\n",
         nullptr},

        // A directory merge whose answers run out says so.
        {"directory merge, answers run out", {"-directory", "-out", "r", "@la", "@lb"}, 1, "Aborting...", nullptr},
    };
    // A signal while a merge waits for an answer leaves no file behind.
    const std::pair<const char *, std::vector<std::string>> merges[] = {
        {"text merge", {"-out", "r", "@a", "@b"}}, {"directory merge", {"-directory", "-out", "r", "@la", "@lb"}}};
    const std::pair<const char *, int> signals[] = {{"SIGINT", SIGINT},   {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},
                                                    {"SIGQUIT", SIGQUIT}, {"SIGUSR1", SIGUSR1}, {"SIGALRM", SIGALRM}};
    for (const auto &[what, args] : merges)
        for (const auto &[signal_name, number] : signals)
            cases.push_back({std::string(what) + ", " + signal_name, args, 128 + number, "", nullptr, nullptr,
                             Io::interrupted, number});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunResult o = run(c);
        EXPECT_EQ(o.status, c.status) << o.err; // 128 + 9: it did not end in time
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
            EXPECT_EQ(read_file(work_.path("r")), text(c.result));
        } else {
            EXPECT_TRUE(left.empty()) << *left.begin();
        }
        for (const auto &name : left)
            fs::remove(work_.path(name));
    }
}

} // namespace
