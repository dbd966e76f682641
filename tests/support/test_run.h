// Programs (or a piece of the test itself) run as child processes: argument
// vector, standard input from a string, standard output and error captured,
// exit status returned.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vexa_test {

struct RunResult {
    int status = -1; // exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string input = {};                                    // standard input, closed after it
    bool input_held_open = false;                              // ... or only by close_input()
    std::string cwd = {};                                      // working folder, or the current one
    std::string argv0 = {};                                    // argv[0] when not the path run
    std::vector<std::pair<std::string, std::string>> env = {}; // set in the child
    std::vector<std::string> unset_env = {};                   // removed in the child
    long file_size_limit = -1;                                 // RLIMIT_FSIZE in bytes, or none
    bool as_nobody = false;                                    // run as nobody when root, so file modes count
    bool out_on_terminal = false;                              // standard output a pseudo-terminal
    int timeout_seconds = 0;                                   // killed after this long; 0: never
};

// A child process with its standard streams on pipes (standard output on a
// pseudo-terminal if asked). It leads a process group of its own; the
// destructor kills the group and reaps a child that was not finished.
class Child {
public:
    Child() = default;
    Child(Child &&other) noexcept;
    Child &operator=(Child &&other) noexcept;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child();

    pid_t pid() const { return pid_; }
    // What it wrote so far.
    const std::string &out() const { return result_.out; }
    const std::string &err() const { return result_.err; }
    // Reads its output until standard output holds `text`, the child closed
    // it, or `ms` milliseconds passed; whether the text came.
    bool wait_for_output(const std::string &text, int ms);
    // Reads its output until it ends or `ms` milliseconds passed; whether it
    // ended (closed its streams).
    bool wait_for_exit(int ms);
    // Ends its standard input (held open by the options): what was not
    // written yet is dropped.
    void close_input();
    // Reads to the end of both streams (or the timeout) and reaps it.
    RunResult finish();

private:
    friend Child start_child(const std::function<int()> &in_child, const RunOptions &options);
    // One round of reading and writing, waiting at most `ms` (-1: no bound);
    // false once both output streams are closed.
    bool pump(int ms);
    // Appends what one read gives; false at the end or when nothing is there.
    bool read_some(int fd);
    void kill_group();
    void end(); // kills and reaps a child still running
    void close_all();

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string input_;
    size_t written_ = 0;
    bool input_held_open_ = false;
    long deadline_ms_ = 0; // 0: none
    bool timed_out_ = false;
    bool exited_ = false; // reaped, its status in wait_status_
    int wait_status_ = 0;
    RunResult result_;
};

// Forks; the child runs `in_child` with the options applied and exits with
// what it returns (after flushing stdio).
Child start_child(const std::function<int()> &in_child, const RunOptions &options = {});

// Starts args[0] (a path) with args as its argument vector.
Child start_program(const std::vector<std::string> &args, const RunOptions &options = {});

// start_program(...).finish(): status 127 when the program cannot be run.
RunResult run_program(const std::vector<std::string> &args, const RunOptions &options = {});

// Runs `body` in a child process, as a program would run, and returns its
// status and what it wrote.
RunResult run_function(const std::function<int()> &body, const RunOptions &options = {});

// The path of a program built into build/bin.
std::string program(const std::string &name);

// An environment variable of the test's own process set (or, for null,
// removed) for the life of the object; the old value comes back after.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_, saved_;
    bool had_ = false;
};

} // namespace vexa_test
