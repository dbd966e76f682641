// The shared message table. Indexes are fixed by their users; unused slots
// stay empty and printing one of them is refused.
#include "tbs/tbs.h"

#include <array>

namespace {

// The size leaves room for the highest index in use, 127 (TBS_MSG_NO_TEMPORARY).
constexpr int kCount = 128;

// Runs at compile time; every slot not assigned here stays null from the value-initialised array.
constexpr std::array<const char *, kCount> make_texts()
{
    std::array<const char *, kCount> t{};
    t[TBS_MSG_CANNOT_OPEN] = "Unable to open file \"%s\": %s\n";
    t[TBS_MSG_CANNOT_REMOVE] = "Unable to remove file \"%s\": %s\n";
    t[TBS_MSG_OUT_OF_MEMORY] = "Out of memory.\n";
    t[TBS_MSG_SYSCALL_FAILED] = "System call %s failed: %s\n";
    t[TBS_MSG_TOO_MANY_NAMES] = "Too many names were given.\n";
    t[TBS_MSG_TOO_MANY_PATHS] = "Too many pathnames were given (at most %d).\n";
    t[TBS_MSG_NOT_REGULAR] = "Argument file \"%s\" is not a regular file.\n";
    t[TBS_MSG_TOO_LARGE] = "Argument file \"%s\" is larger than %d bytes.\n";
    t[TBS_MSG_WRITE_FAILED] = "Unable to write to standard output: %s\n";
    t[TBS_MSG_NO_TEMPORARY] = "Unable to create a temporary file: %s\n";
    return t;
}

// Each slot's number is its index plus one: for example, index 18 (TBS_MSG_CANNOT_OPEN) gets
// number 19.
constexpr std::array<int, kCount> make_numbers()
{
    std::array<int, kCount> n{};
    for (int i = 0; i < kCount; i++)
        n[static_cast<size_t>(i)] = i + 1;
    return n;
}

// These arrays have static storage, so the data() pointers stored in the table below stay valid
// for the whole run.
constexpr std::array<const char *, kCount> kTexts = make_texts();
constexpr std::array<int, kCount> kNumbers = make_numbers();

} // namespace

// The extern "C" linkage keeps the unmangled name that tbs.h declares, so C callers link to this
// object.
extern "C" const _imsg_message_table_t tbs_shared_msg_table = {"tbs", "tbs", IMSG_TABLE_COUNT_WORD(kCount),
                                                               kTexts.data(), kNumbers.data()};
