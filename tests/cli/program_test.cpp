// vexa_kestrin run as a program on real files: exit status, standard
// output and standard error.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <regex>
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

const char kUsage[] = "Usage: kestrin [-tiny | -window] [-diff_format | -serial_format | -columns n]\n"
                      "                 [-headers_only | -quiet | -status_only]\n"
                      " diff only:      [-blank_ignore]\n"
                      " merge only:     -out merge_result [-base pathname] [-q | -qall | -abort]\n"
                      "                 [-blank_ignore] [-favor_contrib n (base=1,...)]\n"
                      "                 pathname pathname [pathname ...]\n";

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

struct Options {
    std::string argv0 = kProgram;
    bool as_nobody = false; // drop root's rights, so that file modes count
    bool wait = true;       // false: leave the process running
};

class CliProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/cli_program_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::permissions(dir_, fs::perms::all);
        write("same1", "one\ntwo\nthree\n");
        write("same2", "one\ntwo\nthree\n");
        write("other", "one\n2\nthree\n");
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string &name) const { return (dir_ / name).string(); }
    void write(const std::string &name, const std::string &text) const
    {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        fs::permissions(dir_ / name,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
    }

    // Words starting with '@' name a file of the fixture directory.
    pid_t start(const std::vector<std::string> &words, const Options &o = {})
    {
        std::vector<std::string> args{o.argv0};
        for (const auto &w : words)
            args.push_back(!w.empty() && w[0] == '@' ? path(w.substr(1)) : w);
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string out = path(".out"), err = path(".err");
        pid_t pid = fork();
        if (pid == 0) {
            int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int fi = open("/dev/null", O_RDONLY);
            if (fo < 0 || fe < 0 || fi < 0 || dup2(fo, 1) < 0 || dup2(fe, 2) < 0 || dup2(fi, 0) < 0)
                _exit(127);
            if (o.as_nobody && geteuid() == 0) {
                const passwd *pw = getpwnam("nobody");
                if (!pw || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0)
                    _exit(126);
            }
            execv(kProgram, argv.data());
            _exit(125);
        }
        return pid;
    }

    Outcome finish(pid_t pid)
    {
        Outcome r;
        int ws = 0;
        if (waitpid(pid, &ws, 0) == pid && WIFEXITED(ws))
            r.status = WEXITSTATUS(ws);
        r.out = slurp(path(".out"));
        r.err = slurp(path(".err"));
        return r;
    }

    Outcome run(const std::vector<std::string> &words, const Options &o = {}) { return finish(start(words, o)); }

    fs::path dir_;
};

TEST_F(CliProgram, IdenticalFiles)
{
    Outcome r = run({"@same1", "@same2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Files are identical\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CliProgram, IdenticalFilesQuietly)
{
    for (const char *option : {"-diff_format", "-quiet", "-status_only"}) {
        SCOPED_TRACE(option);
        Outcome r = run({option, "@same1", "@same2"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
}

// A reader that went away ends the comparison with status 1, not with the
// signal.
TEST_F(CliProgram, ClosedOutputPipe)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        dup2(fds[1], 1);
        execl(kProgram, kProgram, path("same1").c_str(), path("same2").c_str(), static_cast<char *>(nullptr));
        _exit(125);
    }
    close(fds[1]);
    int ws = 0;
    ASSERT_EQ(waitpid(pid, &ws, 0), pid);
    ASSERT_TRUE(WIFEXITED(ws)) << "ended by signal " << WTERMSIG(ws);
    EXPECT_EQ(WEXITSTATUS(ws), 1);
}

TEST_F(CliProgram, DifferentFilesStatusOnly)
{
    Outcome r = run({"-status_only", "@same1", "@other"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST_F(CliProgram, NoArgumentsPrintUsage)
{
    Outcome r = run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.err, "");
}

TEST_F(CliProgram, ExclusiveOptions)
{
    Outcome r = run({"-tiny", "-window", "@same1", "@same2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_NE(r.err.find("-window"), std::string::npos) << r.err;
}

TEST_F(CliProgram, VersionLine)
{
    const std::regex line("vexa_kestrin {21} \\S+ \\([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] "
                          "[0-9]{2}:[0-9]{2}:[0-9]{2} \\S+ [0-9]{4}\\)\n");
    for (const char *word : {"-Version", "-vERSION", "-ver"}) {
        SCOPED_TRACE(word);
        Outcome r = run({word, "-tiny", "-window", "no such file"});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(std::regex_match(r.out, line)) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(CliProgram, VersionOfEverything)
{
    Outcome r = run({"-VerAll"});
    EXPECT_EQ(r.status, 0);
    std::istringstream lines(r.out);
    std::string first, second;
    std::getline(lines, first);
    EXPECT_EQ(first.rfind("vexa_kestrin                      ", 0), 0u) << r.out;
    // The engine's line follows once the engine is linked into the program.
    if (std::getline(lines, second)) {
        EXPECT_EQ(second.rfind("libzorvaqmr                       ", 0), 0u) << r.out;
    }
}

TEST_F(CliProgram, VersionOnlyAsFirstArgument)
{
    // Taken as the second path, which does not exist.
    Outcome r = run({"@same1", "-VerAll"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Trouble accessing file \"-VerAll\""), std::string::npos) << r.err;
}

TEST_F(CliProgram, MissingOperand)
{
    Outcome r = run({"@same1", "@missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Trouble accessing file \"" + path("missing") + "\": No such file or directory\n"),
              std::string::npos)
        << r.err;
}

TEST_F(CliProgram, UnreadableOperand)
{
    write("secret", "hidden\n");
    fs::permissions(path("secret"), fs::perms::owner_write);
    Outcome r = run({"@same1", "@secret"}, Options{.as_nobody = true});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Trouble accessing file \"" + path("secret") + "\": Permission denied\n"), std::string::npos)
        << r.err;
}

TEST_F(CliProgram, CompareOutTakesEverything)
{
    Outcome r = run({"-compare_out", "@report", "@same1", "@same2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(slurp(path("report")), "Files are identical\n");

    r = run({"-compare_out", "@report", "@same1", "@missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_NE(slurp(path("report")).find("Trouble accessing file"), std::string::npos);
}

TEST_F(CliProgram, CompareOutThatCannotBeOpened)
{
    Outcome r = run({"-compare_out", "@no/such/dir/report", "@same1", "@same2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(path("no/such/dir/report")), std::string::npos) << r.err;
}

TEST_F(CliProgram, ResultFileRemovedOnlyOnSuccess)
{
    write("result", "");
    EXPECT_EQ(run({"-result", "@result", "@same1", "@other"}).status, 1);
    EXPECT_TRUE(fs::exists(path("result")));
    EXPECT_EQ(run({"-result", "@result", "@same1", "@same2"}).status, 0);
    EXPECT_FALSE(fs::exists(path("result")));
}

TEST_F(CliProgram, InvokedAsMerge)
{
    Outcome r = run({"@same1", "@same2"}, Options{.argv0 = "/usr/local/bin/merge"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.err, "merge: error: An output pathname must be specified to Merge.\n");
}

TEST_F(CliProgram, OutputAlreadyExists)
{
    Outcome r = run({"-out", "@same2", "@same1", "@other"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Output file already exists \"" + path("same2") + "\".\n"), std::string::npos);
    EXPECT_EQ(slurp(path("same2")), "one\ntwo\nthree\n");
}

TEST_F(CliProgram, ArgumentFile)
{
    write("args", "-quiet '" + path("same1") + "' " + path("same2") + "\n");
    Outcome r = run({"-argfile", "@args", "@missing"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
}

// The run inside a terminal window removes its marker files, then waits for
// ^C; only regular files of the user are removed.
TEST_F(CliProgram, MarkerFilesOfTheRunInAWindow)
{
    write("target", "keep\n");
    fs::create_symlink(path("target"), path("done"));
    write("status", "");
    pid_t pid = start({"-RECURSIVE", "@done", "@status", "@same1", "@same2"});
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (slurp(path(".out")).find("Type ^C to exit") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(pid, SIGTERM);
    Outcome r = finish(pid);
    EXPECT_EQ(r.out, "Files are identical\n\nType ^C to exit ...\n");
    EXPECT_FALSE(fs::exists(path("status")));
    EXPECT_TRUE(fs::is_symlink(path("done")));
    EXPECT_EQ(slurp(path("target")), "keep\n");
    EXPECT_NE(r.err.find("Trouble removing file \"" + path("done") + "\""), std::string::npos) << r.err;
}

TEST(CliBuildDate, HonoursSourceDateEpoch)
{
    char tmpl[] = "/tmp/cli_date_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string out = std::string(tmpl) + "/date.h";
    pid_t pid = fork();
    if (pid == 0) {
        setenv("SOURCE_DATE_EPOCH", "86399", 1);
        std::string define_out = "-DOUT=" + out;
        execl(CMAKE_COMMAND_PATH, "cmake", define_out.c_str(), "-DNAME=D", "-P",
              VEXA_SOURCE_DIR "/cmake/build_date.cmake", static_cast<char *>(nullptr));
        _exit(127);
    }
    int ws = 0;
    ASSERT_EQ(waitpid(pid, &ws, 0), pid);
    ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
    EXPECT_EQ(slurp(out), "#define D \"Thu Jan  1 23:59:59 UTC 1970\"\n");
    fs::remove_all(tmpl);
}

} // namespace
