/*
 * Runs a program or a function in a forked child with its standard input, output and error on
 * pipes (output optionally on a pseudo terminal), in its own process group, and collects what it
 * writes. start_child sets up the descriptors and the child; Child then drives them through pump,
 * which polls in short slices, feeds pending input, reads output into the result, notices the exit
 * and enforces the deadline by killing the whole group. wait_for_output, wait_for_exit and finish
 * are loops over pump, and finish also reaps the child and turns its wait status into a code.
 */
#include "test_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace vexa_test {
namespace {

long now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // A monotonic clock, so deadlines do not move when the wall clock is changed.
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

void close_fd(int &fd)
{
    if (fd >= 0)
        close(fd);
    // Set to -1 after closing, so a later call never closes a descriptor number that has since
    // been reused.
    fd = -1;
}

// In the child, before it runs: everything the options ask for; false when
// something could not be set up.
bool apply_in_child(const RunOptions &options)
{
    // Runs after the fork and before exec or the function, so chdir, setenv and setrlimit change
    // only the child.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
        return false;
    for (const auto &[name, value] : options.env)
        setenv(name.c_str(), value.c_str(), 1);
    for (const auto &name : options.unset_env)
        unsetenv(name.c_str());
    if (options.file_size_limit >= 0) {
        // Soft and hard limit alike, so the child cannot raise it again; a write past it raises
        // SIGXFSZ, whose default ends the process.
        struct rlimit limit = {(rlim_t)options.file_size_limit, (rlim_t)options.file_size_limit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return false;
    }
    if (options.as_nobody && geteuid() == 0) {
        const passwd *pw = getpwnam("nobody");
        // Group before user: once the user id is dropped, setgid is no longer allowed.
        if (!pw || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0)
            return false;
    }
    return true;
}

} // namespace

Child::Child(Child &&other) noexcept { *this = std::move(other); }

Child &Child::operator=(Child &&other) noexcept
{
    if (this != &other) {
        // A child this object still owns is killed and its descriptors closed before the other's
        // are taken over.
        end();
        // std::exchange leaves -1 in the moved-from object, so its destructor neither kills nor
        // closes what now belongs here.
        pid_ = std::exchange(other.pid_, -1);
        in_ = std::exchange(other.in_, -1);
        out_ = std::exchange(other.out_, -1);
        err_ = std::exchange(other.err_, -1);
        input_ = std::move(other.input_);
        written_ = other.written_;
        input_held_open_ = other.input_held_open_;
        exited_ = other.exited_;
        wait_status_ = other.wait_status_;
        deadline_ms_ = other.deadline_ms_;
        timed_out_ = other.timed_out_;
        result_ = std::move(other.result_);
    }
    return *this;
}

Child::~Child() { end(); }

void Child::end()
{
    // A child not yet reaped is killed with its group and waited for, leaving no zombie; one
    // already reaped is not signalled, since its pid may have been reused.
    if (pid_ > 0 && !exited_) {
        kill_group();
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    close_all();
}

void Child::kill_group()
{
    if (pid_ > 0)
        kill(-pid_, SIGKILL);
}

void Child::close_input() { close_fd(in_); }

void Child::close_all()
{
    close_fd(in_);
    close_fd(out_);
    close_fd(err_);
}

bool Child::pump(int ms)
{
    if (out_ < 0 && err_ < 0)
        return false;
    // With a deadline the wait is cut to the time left; once it has passed, the group is killed
    // and the streams closed, which stops finish's loop.
    if (deadline_ms_ > 0) {
        long left = deadline_ms_ - now_ms();
        if (left <= 0) {
            timed_out_ = true;
            kill_group();
            close_all();
            return false;
        }
        if (ms < 0 || ms > left)
            ms = (int)left;
    }
    // In slices, so that a child whose streams live on in a process it
    // started (a daemon such as wineserver) is seen to have ended.
    if (ms < 0 || ms > 50)
        ms = 50;
    struct pollfd fds[3];
    int *owners[3];
    nfds_t n = 0;
    for (int *fd : {&out_, &err_, &in_}) {
        // Input is polled only while bytes are left to write; once all is written and the pipe
        // held open, it is left alone.
        if (*fd < 0 || (fd == &in_ && written_ == input_.size()))
            continue;
        // Example: pending input with both outputs open gives three entries, output, error, input;
        // owners records which member each came from so it can be reset to -1.
        fds[n] = {*fd, short(fd == &in_ ? POLLOUT : POLLIN), 0};
        owners[n++] = fd;
    }
    int ready = poll(fds, n, ms);
    // On EINTR ready stays negative, so the loop below is skipped and the round ends early.
    if (ready < 0 && errno != EINTR)
        throw std::runtime_error("poll");
    for (nfds_t i = 0; ready > 0 && i < n; ++i) {
        if (!fds[i].revents)
            continue;
        int &fd = *owners[i];
        if (&fd == &in_) {
            ssize_t put = write(fd, input_.data() + written_, input_.size() - written_);
            if (put > 0)
                written_ += (size_t)put;
            // The pipe is closed on a hard write error, or once all input is written unless
            // input_held_open keeps it; EAGAIN just waits for the next poll.
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || (written_ == input_.size() && !input_held_open_))
                close_fd(in_);
            continue;
        }
        // read_some returns false at end of file or on an error, and the stream is closed then.
        if (!read_some(fd))
            close_fd(fd);
    }
    // The exit is checked with WNOHANG, so a live child never blocks the pump.
    if ((out_ >= 0 || err_ >= 0) && pid_ > 0 && !exited_ && waitpid(pid_, &wait_status_, WNOHANG) == pid_) {
        // Everything it wrote is in the pipes now: take that and stop.
        exited_ = true;
        for (int *fd : {&out_, &err_}) {
            if (*fd < 0)
                continue;
            // Non-blocking, so the drain stops when the pipe is empty even if a process the child
            // started still holds its write end.
            fcntl(*fd, F_SETFL, fcntl(*fd, F_GETFL) | O_NONBLOCK);
            while (read_some(*fd)) {}
            close_fd(*fd);
        }
    }
    return out_ >= 0 || err_ >= 0;
}

bool Child::read_some(int fd)
{
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            (fd == out_ ? result_.out : result_.err).append(buffer, (size_t)got);
            return true;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return false; // end of file, nothing more for now, or EIO once a terminal's other side is gone
    }
}

bool Child::wait_for_output(const std::string &text, int ms)
{
    long end = now_ms() + ms;
    // Only standard output is searched; the loop also stops once both streams are closed.
    while (result_.out.find(text) == std::string::npos) {
        long left = end - now_ms();
        if (left <= 0 || !pump((int)left))
            break;
    }
    return result_.out.find(text) != std::string::npos;
}

bool Child::wait_for_exit(int ms)
{
    long end = now_ms() + ms;
    // True as soon as pump reports both streams closed; when time runs out, true only if they
    // closed in the last round.
    for (long left = ms; left > 0; left = end - now_ms())
        if (!pump((int)left))
            return true;
    return out_ < 0 && err_ < 0;
}

RunResult Child::finish()
{
    // With -1 each pump waits at most one slice, so this runs until both streams close by end of
    // file, exit or deadline.
    while (pump(-1)) {}
    close_all();
    int status = wait_status_;
    // exited_ is set only when pump saw the exit; otherwise the child is reaped here.
    if (pid_ > 0 && !exited_) {
        // The streams are closed; a child that lives on past its deadline
        // (or that closed them early) is ended here.
        while (waitpid(pid_, &status, deadline_ms_ > 0 ? WNOHANG : 0) == 0) {
            if (now_ms() >= deadline_ms_) {
                timed_out_ = true;
                kill_group();
                waitpid(pid_, &status, 0);
                break;
            }
            usleep(10000);
        }
    }
    if (pid_ > 0) {
        pid_ = -1;
        // A signal is reported as 128 plus its number, so SIGKILL gives 137.
        result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return std::move(result_);
}

Child start_child(const std::function<int()> &in_child, const RunOptions &options)
{
    // A reader that went away must not end the test binary.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps these descriptors out of programs that are exec'd; dup2 clears the flag on
    // the copies at 0, 1 and 2.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe");
    // A terminal replaces the output pipe so the child sees a tty on standard output; raw mode
    // passes its bytes unchanged.
    if (options.out_on_terminal) {
        close(out[0]);
        close(out[1]);
        struct termios raw {};
        cfmakeraw(&raw);
        if (openpty(&out[0], &out[1], nullptr, &raw, nullptr) != 0)
            throw std::runtime_error("openpty");
        fcntl(out[0], F_SETFD, FD_CLOEXEC);
        fcntl(out[1], F_SETFD, FD_CLOEXEC);
    }
    // Buffered stdio output is written out before the fork so the child's copy of the buffers does
    // not write it twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        // Its own process group, so kill_group reaches it and everything it starts.
        setpgid(0, 0);
        // The parent ignores SIGPIPE; an ignored signal stays ignored across exec, so the child
        // sets the default back.
        signal(SIGPIPE, SIG_DFL);
        // 126 marks a failure to set up, apart from the 127 that start_program returns when exec
        // fails.
        if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0)
            _exit(126);
        // A function run here execs nothing: the pipes' other ends must go,
        // or its standard input never ends.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            if (fd > 2)
                close(fd);
        if (!apply_in_child(options))
            _exit(126);
        int rc = in_child();
        // _exit skips stdio's flush at exit, so the function's buffered output is flushed by hand.
        std::fflush(nullptr);
        _exit(rc);
    }
    setpgid(pid, pid); // also here, so that a kill at once reaches the group
    // The parent closes the child's ends, so reads see end of file once the child and its
    // descendants close theirs.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    Child child;
    child.pid_ = pid;
    child.in_ = in[1];
    child.out_ = out[0];
    child.err_ = err[0];
    child.input_ = options.input;
    child.input_held_open_ = options.input_held_open;
    // With no input and nothing held open, standard input is closed at once and the child reads
    // end of file.
    if (child.input_.empty() && !child.input_held_open_)
        close_fd(child.in_);
    else // what fits in the pipe at a time, never blocking the reading
        fcntl(child.in_, F_SETFL, fcntl(child.in_, F_GETFL) | O_NONBLOCK);
    // Only a positive timeout sets a deadline for pump and finish.
    if (options.timeout_seconds > 0)
        child.deadline_ms_ = now_ms() + options.timeout_seconds * 1000L;
    return child;
}

Child start_program(const std::vector<std::string> &args, const RunOptions &options)
{
    return start_child(
        [&args, &options] {
            std::vector<char *> argv;
            for (const auto &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            if (!options.argv0.empty())
                argv[0] = const_cast<char *>(options.argv0.c_str());
            argv.push_back(nullptr);
            execv(args[0].c_str(), argv.data());
            // Reached only when execv fails.
            return 127;
        },
        options);
}

RunResult run_program(const std::vector<std::string> &args, const RunOptions &options)
{
    return start_program(args, options).finish();
}

RunResult run_function(const std::function<int()> &body, const RunOptions &options)
{
    return start_child(body, options).finish();
}

std::string program(const std::string &name) { return std::string(VEXA_BIN_DIR) + "/" + name; }

ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name)
{
    // The old value is copied, since getenv's pointer may change with a later setenv.
    if (const char *old = std::getenv(name))
        saved_ = old, had_ = true;
    // A null value removes the variable for the object's life.
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    // Puts back what was there before: the saved value, or no variable at all.
    if (had_)
        setenv(name_.c_str(), saved_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

} // namespace vexa_test
