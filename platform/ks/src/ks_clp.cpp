// Command-line parser over an option table.
//
// Options are read until the first word that does not start with "-" or
// until "--" (which is dropped); option values and operands are then read
// word by word with clp_get_next_arg. A word names a row when it begins
// with the row's required part and the rest is a beginning of the optional
// tail; a word equal to a whole keyword wins over abbreviations of others.
// Unknown words, ambiguous abbreviations, a second option of one exclusion
// group and a repeated non-repeatable option are refused with a message.
#include "ks/clp.h"
#include "ks/imsg.h"
#include "ks_internal.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// One row of the option table, kept in table order so that a row's index in clp_hdl::rows also
// names it in group_owner and across parsers in clp_inherit_options.
struct Row {
    std::string required;
    std::string tail;
    std::string name; // the whole keyword without brackets
    int code = 0;
    bool repeatable = false;
    // Exclusion group number from new_parser, or -1 for a row outside any group.
    int group = -1;
    // Set once the option has been accepted; a non-repeatable row that is already seen is refused.
    bool seen = false;
};

// Splits a keyword such as "-out[put]" into required "-out" and tail "put", so name becomes
// "-output". False when a ']' appears without a '[', when the ']' is not the last character, when
// a second '[' follows, or when the required part is empty.
bool parse_keyword(const char *keyword, Row &row)
{
    std::string k = keyword;
    size_t open = k.find('[');
    if (open == std::string::npos) {
        if (k.find(']') != std::string::npos)
            return false;
        row.required = k;
    } else {
        size_t close = k.find(']', open);
        if (close == std::string::npos || close != k.size() - 1 || k.find('[', open + 1) != std::string::npos)
            return false;
        row.required = k.substr(0, open);
        row.tail = k.substr(open + 1, close - open - 1);
    }
    // An empty tail ("-x[]") is accepted and gives a name equal to the required part.
    row.name = row.required + row.tail;
    return !row.required.empty();
}

// With the row "-out[put]", "-out", "-outp" and "-output" match, while "-ou" (short of the
// required part) and "-outputs" (rest longer than the tail) do not.
bool matches(const Row &row, const std::string &word)
{
    if (word.compare(0, row.required.size(), row.required) != 0 || word.size() < row.required.size())
        return false;
    size_t rest = word.size() - row.required.size();
    return rest <= row.tail.size() && row.tail.compare(0, rest, word, row.required.size(), rest) == 0;
}

// Shell-like splitting: blanks separate words; single quotes keep
// everything; double quotes keep everything but \" \\ \$ \` and a
// backslash-newline; a backslash outside quotes keeps the next character.
// Nothing is expanded. False on an unterminated quote.
bool split_words(const char *text, std::vector<std::string> &words)
{
    // in_word is tracked apart from word so that a quoted empty string such as '' still yields an
    // empty word, while runs of blanks yield none.
    std::string word;
    bool in_word = false;
    const char *p = text;
    auto finish = [&]() {
        if (in_word)
            words.push_back(word);
        word.clear();
        in_word = false;
    };
    while (*p) {
        char c = *p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            finish();
            p++;
        } else if (c == '\'') {
            // Single-quoted text is taken up to the next quote with no escapes at all.
            const char *close = strchr(p + 1, '\'');
            if (!close)
                return false;
            word.append(p + 1, static_cast<size_t>(close - p - 1));
            in_word = true;
            p = close + 1;
        } else if (c == '"') {
            in_word = true;
            p++;
            for (;;) {
                if (!*p)
                    return false;
                if (*p == '"') {
                    p++;
                    break;
                }
                // Only these five characters are escapable inside double quotes; any other
                // backslash is kept literally together with the character after it.
                if (*p == '\\' && p[1] && strchr("\"\\$`\n", p[1])) {
                    if (p[1] != '\n')
                        word += p[1];
                    p += 2;
                    continue;
                }
                word += *p++;
            }
        } else if (c == '\\') {
            // A backslash-newline outside quotes is dropped without ending or starting a word, so
            // "ab\\\ncd" stays one word "abcd".
            if (p[1] == '\n') {
                p += 2; // line continuation
            } else if (p[1]) {
                word += p[1];
                in_word = true;
                p += 2;
            } else {
                // A backslash that is the last character of the text is kept as itself.
                word += '\\';
                in_word = true;
                p++;
            }
        } else {
            word += c;
            in_word = true;
            p++;
        }
    }
    finish();
    return true;
}

} // namespace

struct clp_hdl {
    std::vector<Row> rows;
    std::vector<int> group_owner;   // per group: the row given, or -1
    std::vector<std::string> owned; // words split from a text
    // Pointers into owned for a split string, or the caller's own argv strings, which are not
    // copied and must outlive the parser.
    std::vector<char *> words;
    size_t position = 0;
    bool options_over = false;
};

namespace {

// The table ends at the first entry with a null keyword. The exclusion markers open and close
// numbered groups and make no rows of their own.
clp_hdl_t *new_parser(const clp_flag_t *table)
{
    if (!table)
        return nullptr;
    auto *parser = new (std::nothrow) clp_hdl_t;
    if (!parser)
        return nullptr;
    int group = -1;
    int groups = 0;
    for (const clp_flag_t *f = table; f->keyword; f++) {
        if (strcmp(f->keyword, CLP_START_EXCLUSION) == 0) {
            // Groups are numbered in the order they open, and group_owner gets one slot for each.
            group = groups++;
            parser->group_owner.push_back(-1);
            continue;
        }
        if (strcmp(f->keyword, CLP_END_EXCLUSION) == 0) {
            group = -1;
            continue;
        }
        Row row;
        if (!parse_keyword(f->keyword, row)) {
            ks_internal::error("option table: malformed keyword \"%s\"\n", f->keyword);
            delete parser;
            return nullptr;
        }
        row.code = f->code;
        row.repeatable = f->repeatable != 0;
        row.group = group;
        parser->rows.push_back(row);
    }
    return parser;
}

// Joins names as "-a or -b" for two and "-a, -b or -c" for three.
std::string list_names(const std::vector<const Row *> &rows)
{
    std::string out;
    for (size_t i = 0; i < rows.size(); i++) {
        if (i > 0)
            out += i + 1 == rows.size() ? " or " : ", ";
        out += rows[i]->name;
    }
    return out;
}

// Every refusal answers CLP_ERROR, with CLP_CODE_REFUSED in *code when code is given.
int refuse(int *code)
{
    if (code)
        *code = CLP_CODE_REFUSED;
    return CLP_ERROR;
}

} // namespace

extern "C" {

clp_hdl_t *clp_create_hdl_using_argv(int count, char **args, const clp_flag_t *table, int)
{
    // A count of 0 is accepted with a null args.
    if (count < 0 || (count > 0 && !args))
        return nullptr;
    clp_hdl_t *parser = new_parser(table);
    if (!parser)
        return nullptr;
    try {
        parser->words.assign(args, args + count);
    } catch (const std::bad_alloc &) {
        delete parser;
        return nullptr;
    }
    return parser;
}

clp_hdl_t *clp_create_hdl_using_string(const char *text, const clp_flag_t *table, int)
{
    if (!text)
        return nullptr;
    clp_hdl_t *parser = new_parser(table);
    if (!parser)
        return nullptr;
    try {
        // An unterminated quote fails creation; words are pointed into owned only after the split
        // ends, so no later growth of owned can move them.
        if (!split_words(text, parser->owned)) {
            delete parser;
            return nullptr;
        }
        for (auto &w : parser->owned)
            parser->words.push_back(w.data());
    } catch (const std::bad_alloc &) {
        delete parser;
        return nullptr;
    }
    return parser;
}

int clp_get_next_flag_value(clp_hdl_t *parser, int, int *code)
{
    if (!parser)
        return refuse(code);
    // Once options are over this keeps answering CLP_NONE, and the remaining words are left to
    // clp_get_next_arg.
    if (parser->options_over || parser->position >= parser->words.size()) {
        parser->options_over = true;
        return CLP_NONE;
    }
    const char *text = parser->words[parser->position];
    // "--" is consumed, so the next clp_get_next_arg starts with the word after it.
    if (strcmp(text, "--") == 0) {
        parser->position++;
        parser->options_over = true;
        return CLP_NONE;
    }
    // A word not starting with '-' is not consumed and becomes the first operand; a lone "-" still
    // goes through matching.
    if (text[0] != '-') {
        parser->options_over = true;
        return CLP_NONE;
    }
    // The word is consumed before it is checked, so a refused word does not come back.
    parser->position++;
    std::string word = text;
    std::vector<const Row *> candidates;
    const Row *chosen = nullptr;
    for (const Row &row : parser->rows) {
        // An exact name ends the search at once and discards any abbreviation candidates gathered
        // before it.
        if (row.name == word) {
            chosen = &row;
            break;
        }
        if (matches(row, word))
            candidates.push_back(&row);
    }
    if (!chosen) {
        if (candidates.empty()) {
            imsg_print(IMSG_ERROR, "unknown option \"%s\"\n", -1, text);
            return refuse(code);
        }
        if (candidates.size() > 1) {
            imsg_print(IMSG_ERROR, "ambiguous option \"%s\": it may be %s\n", -1, text, list_names(candidates).c_str());
            return refuse(code);
        }
        chosen = candidates.front();
    }
    Row &row = const_cast<Row &>(*chosen);
    // The seen check comes before the group check, and a refusal leaves seen and group_owner as
    // they were.
    if (row.seen && !row.repeatable) {
        imsg_print(IMSG_ERROR, "option %s may be given only once\n", -1, row.name.c_str());
        return refuse(code);
    }
    if (row.group >= 0) {
        int owner = parser->group_owner[static_cast<size_t>(row.group)];
        const Row *self = &row;
        // Giving the group's owning row again is let through here, so only a different row of the
        // same group is refused.
        if (owner >= 0 && &parser->rows[static_cast<size_t>(owner)] != self) {
            imsg_print(IMSG_ERROR, "options %s and %s may not be given together\n", -1,
                       parser->rows[static_cast<size_t>(owner)].name.c_str(), row.name.c_str());
            return refuse(code);
        }
        // The owner is stored as an index into rows, found by pointer difference.
        parser->group_owner[static_cast<size_t>(row.group)] = static_cast<int>(self - parser->rows.data());
    }
    row.seen = true;
    if (code)
        *code = row.code;
    return CLP_OK;
}

int clp_get_next_arg(clp_hdl_t *parser, char **text)
{
    // Takes the next word whatever it looks like, including one beginning with '-', which is how
    // an option's value is read right after the option.
    if (!parser || parser->position >= parser->words.size())
        return CLP_NONE;
    char *word = parser->words[parser->position++];
    if (text)
        *text = word;
    return CLP_OK;
}

// Both parsers must have the same rows, compared pairwise by name and code, and the same number of
// groups; otherwise 1 is answered and nothing is changed.
int clp_inherit_options(clp_hdl_t *parser, const clp_hdl_t *previous)
{
    if (!parser || !previous || parser->rows.size() != previous->rows.size() ||
        parser->group_owner.size() != previous->group_owner.size())
        return 1;
    for (size_t i = 0; i < parser->rows.size(); i++)
        if (parser->rows[i].name != previous->rows[i].name || parser->rows[i].code != previous->rows[i].code)
            return 1;
    // seen flags are merged, and a group's owner is taken from previous only where this parser has
    // none yet; the indices carry over because the rows match pairwise.
    for (size_t i = 0; i < parser->rows.size(); i++)
        parser->rows[i].seen = parser->rows[i].seen || previous->rows[i].seen;
    for (size_t g = 0; g < parser->group_owner.size(); g++)
        if (parser->group_owner[g] < 0)
            parser->group_owner[g] = previous->group_owner[g];
    return 0;
}

// Accepts a null pointer, or a pointer to null, and always leaves *parser null.
void clp_destroy_hdl(clp_hdl_t **parser)
{
    if (!parser)
        return;
    delete *parser;
    *parser = nullptr;
}

} // extern "C"
