// Runs a built program on real files: argument vector, standard input from
// a string, standard output and error captured, exit status returned.
#ifndef VEXA_TESTS_RUN_PROGRAM_H
#define VEXA_TESTS_RUN_PROGRAM_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

namespace vexa_test {

// A default result (status -1, empty outputs) is what run_program returns when its pipes cannot be
// created.
struct RunResult {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string input;         // standard input (closed after it)
    std::string cwd;           // working directory, or the current one
    long file_size_limit = -1; // RLIMIT_FSIZE in bytes, or none
};

// Forks, connects the child's standard input, output and error to three pipes, and executes
// args[0] directly. execv does not search PATH, so args[0] must be a path. The parent then feeds
// input and reads both outputs until they close, and reaps the child.
inline RunResult run_program(const std::vector<std::string> &args, const RunOptions &options = {})
{
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err))
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        // All six original descriptors are closed after dup2. The child's copy of the input pipe's
        // write end would otherwise keep its standard input from ever reaching end of file.
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        // A failed chdir exits 126 and a failed execv exits 127, so a setup failure shows up as
        // one of these statuses.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(126);
        if (options.file_size_limit >= 0) {
            struct rlimit limit = {(rlim_t)options.file_size_limit, (rlim_t)options.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The parent ignores SIGPIPE from its first call on, and an ignored signal stays ignored
        // across exec, so the child gets the default disposition back here.
        signal(SIGPIPE, SIG_DFL);
        std::vector<char *> argv;
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent closes the child's pipe ends, so its reads see end of file once the child and its
    // descendants are done.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Ignoring SIGPIPE turns a write to a child that stopped reading into an error instead of
    // killing the test process.
    signal(SIGPIPE, SIG_IGN);
    RunResult result;
    size_t written = 0;
    // Empty input is closed at once so the child sees end of file on its first read.
    if (options.input.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    bool out_open = true, err_open = true;
    // Reading and writing go through one poll loop. A child blocked on a full output pipe while
    // the parent blocks writing its input would otherwise deadlock.
    while (out_open || err_open) {
        struct pollfd fds[3];
        int n = 0;
        int out_i = -1, err_i = -1, in_i = -1;
        if (out_open) {
            fds[n] = {out[0], POLLIN, 0};
            out_i = n++;
        }
        if (err_open) {
            fds[n] = {err[0], POLLIN, 0};
            err_i = n++;
        }
        if (in[1] >= 0) {
            fds[n] = {in[1], POLLOUT, 0};
            in_i = n++;
        }
        if (poll(fds, (nfds_t)n, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        char buffer[65536];
        auto drain = [&](int i, int fd, std::string &into, bool &open) {
            // POLLHUP and POLLERR also lead to a read, so a read of 0 or an error marks that
            // stream closed and lets the loop end.
            if (i < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                return;
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0)
                open = false;
            else
                into.append(buffer, (size_t)got);
        };
        drain(out_i, out[0], result.out, out_open);
        drain(err_i, err[0], result.err, err_open);
        if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // Writes as much input as the pipe takes. A failed write, such as when the child has
            // closed its input, closes the pipe and stops feeding.
            ssize_t put = write(in[1], options.input.data() + written, options.input.size() - written);
            if (put > 0)
                written += (size_t)put;
            if (put <= 0 || written == options.input.size()) {
                close(in[1]);
                in[1] = -1;
            }
        }
    }
    if (in[1] >= 0)
        close(in[1]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal reports 128 plus the signal number, the same convention shells
    // use.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

inline std::string program(const char *name) { return std::string(VEXA_BIN_DIR) + "/" + name; }

// Reads in binary mode, so carriage returns are kept. A missing file yields an empty string.
inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string &path, const std::string &text)
{
    // Binary mode with truncation writes exactly the given bytes and replaces any earlier content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// A fresh directory under the build tree for one test.
inline std::string scratch_dir(const std::string &name)
{
    // Any earlier content is removed first so each test starts from an empty directory. An empty
    // string is returned if the directory cannot be created.
    std::string dir = std::string(VEXA_BINARY_DIR) + "/test-scratch/" + name;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!std::filesystem::create_directories(dir, ec))
        return "";
    return dir;
}

} // namespace vexa_test
#endif
