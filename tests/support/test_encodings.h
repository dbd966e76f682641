// Texts in the encodings that people's files come in, and bytes that are
// no character of one locale or another: the table of inputs for tests
// that every byte read comes back as it was, whatever the locale.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vexa_test {

struct EncodedText {
    const char *name;
    std::string bytes;
    const char *eol; // the line end that the text's lines have
};

inline const std::vector<EncodedText> &encoded_texts()
{
    static const std::vector<EncodedText> table = [] {
        std::string high;
        for (int b = 0x80; b <= 0xFF; ++b) {
            char line[32];
            std::snprintf(line, sizeof line, "byte %02X ", b);
            high += line + std::string(1, char(b)) + "\n";
        }
        return std::vector<EncodedText>{
            {"ascii", "plain ASCII\n\ttabbed, with ~ and \\ in it\n", "\n"},
            // Accents, a dash, ideographs, Hangul, a four-byte emoji and a
            // combining accent.
            {"utf8",
             "h\xc3\xa9llo w\xc3\xb6rld \xe2\x80\x94 ok\n\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e "
             "\xed\x95\x9c\xea\xb5\xad\n\xf0\x9f\x98\x80 e\xcc\x81\n",
             "\n"},
            {"latin1",
             "caf\xe9 cr\xe8me br\xfbl\xe9"
             "e\n\xabquoted\xbb \xa0nbsp \xadshy \xff\xfe\n",
             "\n"},
            // Ideographs, half-width kana, and two-byte characters whose
            // second byte is a backslash (0x5C) or an ASCII letter.
            {"sjis", "\x93\xfa\x96\x7b\x8c\xea \xb1\xb2\xb3\n\x95\x5c and \x83\x5c \\ ~\n", "\n"},
            // Ideographs, a kana after SS2 and a JIS X 0212 character after SS3.
            {"eucjp", "\xc6\xfc\xcb\xdc\xb8\xec\n\x8e\xb1 kana \x8f\xb0\xa1 supplement\n", "\n"},
            {"iso2022jp", "\x1b$B\x46\x7c\x4b\x5c\x38\x6c\x1b(B ascii\n\x1b$B\x24\x22\x1b(B\n", "\n"},
            // Lone and truncated sequences, SS2 and SS3 at line ends, UTF-8
            // that no decoder takes (surrogate, beyond U+10FFFF, overlong).
            {"invalid",
             "lone \xff\nlead \xc3\ntruncated \xe6\x97\nSS2 \x8e\nSS3 \x8f\nSS3 and one \x8f\xb0\n"
             "surrogate \xed\xa0\x80\nbeyond \xf4\x90\x80\x80\noverlong \xc0\xaf \xe0\x80\xaf\n"
             "continuations \x80\xbf\n",
             "\n"},
            {"every high byte", high, "\n"},
            {"cr", "caf\xe9\r\nline two\r\n\xff\xfe\r\n", "\r\n"},
            // The last line has no line end and stops inside a character.
            {"open end", "first\nno end \xe6\x97", "\n"},
        };
    }();
    return table;
}

} // namespace vexa_test
