// Yes/no questions on the terminal.
//
// The question goes to standard output (flushed) and one line is read from
// standard input: "y" or "yes" answers 4, "n" or "no" 8, "a" or "abort" 1
// (case and surrounding blanks ignored), an empty line the default. End of
// input or a read error answers 1, so a run without a terminal never takes
// a default silently. Anything else, or an answer outside the allowed set,
// asks again.
#include "ks/imsg.h"
#include "ks/strutl.h"
#include "ks_internal.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string trimmed_lower(const char *line, size_t length)
{
    size_t start = 0;
    while (start < length && strutl_is_white(static_cast<unsigned char>(line[start])))
        start++;
    while (length > start && strutl_is_white(static_cast<unsigned char>(line[length - 1])))
        length--;
    std::string out;
    for (size_t i = start; i < length; i++)
        out += static_cast<char>(tolower(static_cast<unsigned char>(line[i])));
    return out;
}

int answer_of(const std::string &word, int default_answer)
{
    if (word.empty())
        return default_answer;
    if (word == "y" || word == "yes")
        return IMSG_ANSWER_YES;
    if (word == "n" || word == "no")
        return IMSG_ANSWER_NO;
    if (word == "a" || word == "abort")
        return IMSG_ANSWER_ABORT;
    return 0;
}

std::string hint(int allowed)
{
    std::string words;
    int n = 0;
    const char *names[] = {"yes", "no", "abort"};
    const int bits[] = {IMSG_ANSWER_YES, IMSG_ANSWER_NO, IMSG_ANSWER_ABORT};
    int count = 0;
    for (int bit : bits)
        count += (allowed & bit) != 0;
    for (int i = 0; i < 3; i++) {
        if (!(allowed & bits[i]))
            continue;
        if (n > 0)
            words += n == count - 1 ? " or " : ", ";
        words += names[i];
        n++;
    }
    return "Please answer " + words + ".\n";
}

} // namespace

extern "C" int imsg_prompt_yes_no(int, const char *question, int allowed, int default_answer)
{
    const int all = IMSG_ANSWER_ABORT | IMSG_ANSWER_YES | IMSG_ANSWER_NO;
    allowed &= all;
    if (allowed == 0)
        allowed = all;
    std::string text = ks_internal::render_bold(question ? question : "", ks_internal::is_terminal(stdout));
    char *line = nullptr;
    size_t capacity = 0;
    int answer = IMSG_ANSWER_ABORT;
    for (;;) {
        fputs(text.c_str(), stdout);
        fflush(stdout);
        ssize_t n = getline(&line, &capacity, stdin);
        if (n < 0)
            break; // end of input or a read error: abort
        int a = answer_of(trimmed_lower(line, static_cast<size_t>(n)), default_answer);
        if (a != 0 && (a & allowed) == a && (a == IMSG_ANSWER_ABORT || a == IMSG_ANSWER_YES || a == IMSG_ANSWER_NO)) {
            answer = a;
            break;
        }
        fputs(hint(allowed).c_str(), stdout);
    }
    free(line);
    return answer;
}
