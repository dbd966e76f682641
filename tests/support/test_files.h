// Files and folders of a test: whole files read and written byte for byte,
// private temporary folders removed with their contents.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vexa_test {

// The whole file, byte for byte; empty when it cannot be read.
std::string read_file(const std::string &path);

// Creates or replaces the file with exactly these bytes.
void write_file(const std::string &path, const std::string &text);

// Whether anything (a dangling link included) has this name.
bool exists(const std::string &path);

// The names in a folder (without "." and ".."), sorted; empty when it
// cannot be read.
std::vector<std::string> list_dir(const std::string &path);

// The text "l1\n" ... "ln\n" with the lines that `changed` names replaced
// (an empty replacement drops the line); without `final_newline` the
// last line end is left off.
std::string numbered_lines(int n, const std::map<int, std::string> &changed, bool final_newline = true);

// Removes a file or a folder with everything in it; no error if absent.
void remove_tree(const std::string &path);

// A new private folder under TMPDIR (else /tmp) named `stem`.XXXXXX; the
// caller removes it. Throws std::runtime_error when it cannot be made.
std::string make_temp_dir(const std::string &stem = "vexa_test");

// An emptied folder build/test-scratch/`name`, left behind after the test
// for a look at what it wrote; empty when it cannot be made.
std::string scratch_dir(const std::string &name);

// A private temporary folder that lives as long as the object.
class TempDir {
public:
    explicit TempDir(const std::string &stem = "vexa_test");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    // The path of `leaf` inside the folder.
    std::string path(const std::string &leaf) const { return path_ + "/" + leaf; }
    // Writes `leaf` inside the folder; its path.
    std::string write(const std::string &leaf, const std::string &text) const;

private:
    std::string path_;
};

} // namespace vexa_test
