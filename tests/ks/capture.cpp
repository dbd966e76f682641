/*
 * Runs a function in a forked child whose standard input is a pipe filled with the given text,
 * whose standard error is a pipe, and whose standard output is a pipe or a raw pseudo-terminal.
 * The parent writes the input, closes its end, reads both outputs with poll until both reach end
 * of file, and then reaps the child. The exit status, or 128 plus the signal, comes back with the
 * text. Helpers for temporary directories and whole-file I/O follow.
 */
#include "capture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

Captured run_captured(const std::function<int()> &body, const std::string &input, bool out_on_terminal)
{
    int in_pipe[2], out_pipe[2], err_pipe[2];
    int master = -1, slave = -1;
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe))
        throw std::runtime_error("pipe");
    if (out_on_terminal) {
        struct termios raw {};
        // Raw mode turns off the terminal's output processing, so the captured bytes match what
        // the body wrote.
        cfmakeraw(&raw);
        if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0)
            throw std::runtime_error("openpty");
    }
    // Flushing before fork keeps output buffered in the parent from being written a second time by
    // the child.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_on_terminal ? slave : out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child closes every spare descriptor so that no write end stays open in it.
        // Descriptors that are -1, or already 0–2, are skipped.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], master, slave})
            if (fd > 2)
                close(fd);
        int rc = body();
        // _exit does not flush stdio, so buffered output would otherwise be lost.
        fflush(nullptr);
        _exit(rc);
    }
    // The parent drops its copies of the write ends and the slave, so reads end once the child has
    // exited.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (slave >= 0)
        close(slave);
    if (!input.empty() && write(in_pipe[1], input.data(), input.size()) < 0)
        throw std::runtime_error("write");
    // Closing the write end gives the child end of file on its standard input.
    close(in_pipe[1]);
    Captured c;
    int out_fd = out_on_terminal ? master : out_pipe[0];
    struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&c.out, &c.err};
    int open_count = 2;
    while (open_count > 0) {
        if (poll(fds, 2, 10000) <= 0)
            break; // a hung child fails the test through its output
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                fds[i].fd = -1; // end of file, or EIO once the terminal's slave is gone
                open_count--;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // For example, a child killed by SIGKILL (9) reports 137.
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (master >= 0)
        close(master);
    return c;
}

std::string make_temp_dir()
{
    // TMPDIR is used when set.
    std::string templ = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/kstest.XXXXXX";
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp");
    return templ;
}

void write_file(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void remove_tree(const std::string &path)
{
    std::error_code ignored;
    // Errors are ignored, so a missing path is not an error.
    std::filesystem::remove_all(path, ignored);
}
