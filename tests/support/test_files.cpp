/*
 * Implements the file helpers that tests use: whole files read and written in binary mode, a name
 * check through lstat, sorted folder listings, generated numbered lines, and temporary or scratch
 * folders. TempDir makes its folder with make_temp_dir when built and removes it with remove_tree
 * when destroyed, so its path is good only for the object's life.
 */
#include "test_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vexa_test {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // The empty braces make the end-of-stream iterator; a stream that failed to open reads as no
    // bytes, so a missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool exists(const std::string &path)
{
    struct stat st;
    // lstat rather than stat, so a dangling symbolic link still counts as present.
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_dir(const std::string &path)
{
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload leaves the range empty on an unreadable folder instead of throwing.
    for (const auto &entry : std::filesystem::directory_iterator(path, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string numbered_lines(int n, const std::map<int, std::string> &changed, bool final_newline)
{
    std::string s;
    for (int i = 1; i <= n; ++i) {
        auto it = changed.find(i);
        if (it == changed.end())
            s += "l" + std::to_string(i) + "\n";
        else if (!it->second.empty())
            s += it->second + "\n";
    }
    // Example: n = 3 with changed {{2, ""}} gives "l1\nl3\n", and "l1\nl3" without final_newline;
    // an empty result is left as it is.
    if (!final_newline && !s.empty())
        s.pop_back();
    return s;
}

void remove_tree(const std::string &path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string make_temp_dir(const std::string &stem)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + ".XXXXXX";
    // mkdtemp replaces the six X's in place, which is why templ's writable buffer is passed and
    // templ then holds the real path.
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("cannot make a temporary folder " + templ);
    return templ;
}

std::string scratch_dir(const std::string &name)
{
    std::string dir = std::string(VEXA_BINARY_DIR) + "/test-scratch/" + name;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    // A folder that remove_all could not empty still exists, so create_directories returns false
    // and the caller gets "" here too.
    if (!std::filesystem::create_directories(dir, ec))
        return "";
    return dir;
}

TempDir::TempDir(const std::string &stem) : path_(make_temp_dir(stem)) {}

TempDir::~TempDir() { remove_tree(path_); }

std::string TempDir::write(const std::string &leaf, const std::string &text) const
{
    std::string file = path(leaf);
    write_file(file, text);
    return file;
}

} // namespace vexa_test
