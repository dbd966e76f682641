// Runs a piece of code in a child process with its standard streams
// captured, so that tests see exactly what a program would print.
#ifndef KS_TEST_CAPTURE_H
#define KS_TEST_CAPTURE_H

#include <functional>
#include <string>

struct Captured {
    std::string out;
    std::string err;
    int status = -1; // exit status, or 128 + signal
};

// `input` is written to the child's standard input, which then ends.
// With `out_on_terminal` standard output is a pseudo-terminal.
Captured run_captured(const std::function<int()> &body, const std::string &input = "", bool out_on_terminal = false);

// A fresh directory under the temporary directory, removed by the caller.
std::string make_temp_dir();
void write_file(const std::string &path, const std::string &text);
std::string read_file(const std::string &path);
void remove_tree(const std::string &path);

#endif
