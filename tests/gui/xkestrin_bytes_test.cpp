// Every byte of every input comes back as it was read, whatever the
// locale, in the real program under Xvfb: the merge window saves the bytes
// that the command line writes, with no edit and after an edit typed into
// another line; random bytes open, merge and save without an internal
// check failing; names and the carriage-return substitute keep their
// bytes. Locales the system lacks are built for the test (test_locale.h).
#include <gtest/gtest.h>

#include "xkestrin_input.h"

#include <csignal>
#include <cstdlib>
#include <random>
#include <set>

namespace {

using xkrun::valueOf;

const std::vector<std::string> kTableLocales = {"C", "C.UTF-8", "ja_JP.eucJP", "ja_JP.SJIS"};
const std::vector<std::string> kRandomLocales = {"C.UTF-8", "zh_CN.GB18030", "ja_JP.eucJP", "zh_TW.BIG5"};

// The lines of a text without their line ends.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        size_t end = nl == std::string::npos ? text.size() : nl;
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
}

// The first record of a finished run that begins with `prefix`.
std::string recordOf(const xkrun::Run &r, const std::string &prefix)
{
    for (const std::string &record : r.records())
        if (record.rfind(prefix, 0) == 0)
            return record;
    return "";
}

std::string printable(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7F && c != '\\' ? "%c" : "\\x%02X", c);
        out += hex;
    }
    return out;
}

class Bytes : public xkrun::Test {
protected:
    static void SetUpTestSuite()
    {
        std::vector<std::string> all = kTableLocales;
        all.insert(all.end(), kRandomLocales.begin(), kRandomLocales.end());
        std::string locpath;
        if (vexa_test::ensure_locales(all, &locpath, &problem()) && !locpath.empty())
            setenv("LOCPATH", locpath.c_str(), 1);
    }
    static std::string &problem()
    {
        static std::string p;
        return p;
    }
    void SetUp() override
    {
        xkrun::Test::SetUp();
        ASSERT_TRUE(problem().empty()) << problem();
    }
    void writeMerge(const std::string &base, const std::string &mine, const std::string &theirs) const
    {
        xkrun::writeFile(dir + "/base", base);
        xkrun::writeFile(dir + "/mine", mine);
        xkrun::writeFile(dir + "/theirs", theirs);
        for (const char *leaf : {"cli.txt", "gui.txt", "edit"})
            std::remove((dir + "/" + leaf).c_str());
    }
    // What the command line writes merging base, mine and theirs without a
    // question, in the locale.
    std::string commandLineMerge(const std::string &lang) const
    {
        vexa_test::RunOptions options;
        options.cwd = dir;
        options.env = {{"LANG", lang}};
        options.unset_env = {"LC_ALL", "LC_CTYPE"};
        vexa_test::RunResult r = vexa_test::run_program(
            {VEXA_BIN_DIR "/vexa_kestrin", "-out", "cli.txt", "-base", "base", "mine", "theirs"}, options);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return xkrun::readFile(dir + "/cli.txt");
    }
};

class MergeBytes : public Bytes, public ::testing::WithParamInterface<std::string> {};

// Mine changes the first line, theirs adds one after the second, and the
// text of the table follows: both programs merge it without a question,
// and what the window saves, and saves again after an "E" typed at the
// start of the second line, is the command line's result byte for byte.
TEST_P(MergeBytes, SavedResultIsTheCommandLinesBeforeAndAfterAnEdit)
{
    const std::string lang = GetParam();
    for (const vexa_test::EncodedText &t : vexa_test::encoded_texts()) {
        SCOPED_TRACE(t.name);
        const std::string eol = t.eol;
        writeMerge("top line" + eol + "middle" + eol + t.bytes, "top line mine" + eol + "middle" + eol + t.bytes,
                   "top line" + eol + "middle" + eol + "theirs added" + eol + t.bytes);
        const std::string merged = "top line mine" + eol + "middle" + eol + "theirs added" + eol + t.bytes;
        const std::string edited = "top line mine" + eol + "Emiddle" + eol + "theirs added" + eol + t.bytes;
        EXPECT_EQ(printable(commandLineMerge(lang)), printable(merged));

        xkrun::Running running = xkrun::start(dir, {"-base", "base", "-out", "gui.txt", "mine", "theirs"},
                                              "answer 1\ngeometry mainWindow\ngeometry text#1\n"
                                              "activate save\nstate save\n"
                                              "await edit\nstate text#1\n"
                                              "activate save\nanswer 1\nstate save\nactivate exit\n",
                                              "vexa_xkestrin", lang.c_str());
        ASSERT_NE(xkrun::waitForRecord(running, "state save "), "") << xkrun::logOf(running);
        EXPECT_EQ(printable(xkrun::readFile(dir + "/gui.txt")), printable(merged));

        xkinput::Input input;
        ASSERT_TRUE(input.ok());
        xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
        xkinput::Geometry pane = xkinput::geometryOf(running, "text#1");
        ASSERT_TRUE(window.ok && pane.ok) << xkrun::logOf(running);
        input.focus(input.topLevelOf(window.window));
        input.click(pane.x + 30, pane.y + 5);
        input.key(XK_Home, {XK_Control_L});
        input.key(XK_Down);
        input.type("E");
        xkrun::release(running, "edit");
        EXPECT_EQ(printable(valueOf(xkrun::waitForRecord(running, "state text#1 "))), printable(edited));
        EXPECT_NE(xkrun::waitForRecord(running, "state save ", 2), "") << xkrun::logOf(running);
        xkrun::Run r = xkrun::finish(running);
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_EQ(r.err.find("internal check"), std::string::npos) << r.err;
        EXPECT_EQ(printable(xkrun::readFile(dir + "/gui.txt")), printable(edited));
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, MergeBytes, ::testing::ValuesIn(kTableLocales),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string name;
                             for (char c : info.param)
                                 name += std::isalnum((unsigned char)c) ? c : '_';
                             return name;
                         });

// Random bytes (every value but NUL and the line end, carriage returns
// inside lines, a last line without its end; or lines that all end with
// CR LF) as a base and two changed copies that disagree about their first
// line: the window opens them, merges, saves the result with its open
// point left out, and every saved line is a line of one of them.
// VEXA_RANDOM_MERGES sets the merges per locale (2 when unset).
TEST_F(Bytes, RandomBytesMergeAndSaveWithoutAnInternalCheckFailing)
{
    const char *count = std::getenv("VEXA_RANDOM_MERGES");
    const int runs = count && std::atoi(count) > 0 ? std::atoi(count) : 2;
    for (const std::string &lang : kRandomLocales) {
        for (int run = 0; run < runs; ++run) {
            const unsigned seed = 40u * 1000u + unsigned(run) * 7919u + unsigned(lang.size());
            SCOPED_TRACE(lang + " seed " + std::to_string(seed));
            std::mt19937 rng(seed);
            auto pick = [&](int n) { return int(rng() % unsigned(n)); };
            const bool crlf = pick(4) == 0;
            const std::string eol = crlf ? "\r\n" : "\n";
            auto randomLine = [&] {
                std::string line;
                for (int i = pick(60); i > 0; --i) {
                    int b = pick(3) == 0 ? 0x20 + pick(0x5F) : 1 + pick(255);
                    line += b == '\n' ? 'n' : char(b);
                }
                // A CR before the line end would make it a CR LF line.
                if (!line.empty() && line.back() == '\r')
                    line.back() = 'r';
                return line;
            };
            std::vector<std::string> base;
            for (int i = 8 + pick(30); i > 0; --i)
                base.push_back(randomLine());
            auto mutate = [&](std::vector<std::string> lines) {
                for (int m = 1 + pick(5); m > 0; --m) {
                    const size_t at = size_t(pick(int(lines.size())));
                    switch (pick(3)) {
                    case 0: lines[at] = randomLine(); break;
                    case 1: lines.insert(lines.begin() + long(at), randomLine()); break;
                    default:
                        if (lines.size() > 2)
                            lines.erase(lines.begin() + long(at));
                    }
                }
                return lines;
            };
            std::vector<std::string> mine = mutate(base), theirs = mutate(base);
            mine[0] = "mine's first " + randomLine();
            theirs[0] = "theirs' first " + randomLine();
            const bool open = !crlf && pick(2) == 0;
            auto join = [&](const std::vector<std::string> &lines) {
                std::string text;
                for (size_t i = 0; i < lines.size(); ++i)
                    text += lines[i] + (open && i + 1 == lines.size() ? "" : eol);
                return text;
            };
            writeMerge(join(base), join(mine), join(theirs));
            std::set<std::string> known(base.begin(), base.end());
            known.insert(mine.begin(), mine.end());
            known.insert(theirs.begin(), theirs.end());

            xkrun::Running running =
                xkrun::start(dir, {"-base", "base", "-out", "gui.txt", "mine", "theirs"},
                             "answer 1\nactivate save\nanswer 1\nstate save\n", "vexa_xkestrin", lang.c_str());
            const bool saved = xkrun::waitForRecord(running, "state save ") != "";
            kill(running.pid, SIGTERM);
            xkrun::Run r = xkrun::finish(running);
            EXPECT_TRUE(saved) << r.log << r.err;
            EXPECT_EQ(r.err.find("internal check"), std::string::npos) << r.err;
            const std::string result = xkrun::readFile(dir + "/gui.txt");
            EXPECT_FALSE(result.empty());
            for (const std::string &line : linesOf(result))
                EXPECT_TRUE(known.count(line)) << printable(line);
        }
    }
}

// Under UTF-8, file names with bytes that are no UTF-8 show every byte in
// the pane titles, and the merge is saved under its name as given; a
// carriage-return substitute "é" in the preferences stands at each line
// end of a CR LF file and is written back as the same two bytes.
TEST_F(Bytes, NamesAndTheCarriageReturnSubstituteKeepTheirBytes)
{
    const std::string bad = "bad\xff\xfe\xc3.txt", accented = "caf\xc3\xa9.txt", latin = "caf\xe9.txt";
    xkrun::writeFile(dir + "/" + bad, "one\r\ntwo\r\n");
    xkrun::writeFile(dir + "/" + accented, "one\r\nTWO\r\n");
    xkrun::writeFile(dir + "/" + latin, "one\r\ntwo\r\n");
    mkdir((dir + "/vexa").c_str(), 0700);
    xkrun::writeFile(dir + "/vexa/xkestrin.prefs", "<CR>_substitute: \xc3\xa9\nshow_carriage_returns: true\n");
    xkrun::Run compare =
        xkrun::run(dir, {bad, accented}, "state header_label#1\nstate header_label#2\nstate text#1\nquit\n",
                   "vexa_xkestrin", "C.UTF-8");
    EXPECT_EQ(compare.status, 1) << compare.log;
    EXPECT_EQ(printable(valueOf(recordOf(compare, "state header_label#1 "))),
              printable("[1] bad\xc3\xbf\xc3\xbe\xc3\x83.txt"));
    EXPECT_EQ(printable(valueOf(recordOf(compare, "state header_label#2 "))), printable("[2] " + accented));
    EXPECT_EQ(printable(valueOf(recordOf(compare, "state text#1 "))), printable("one\xc3\xa9\ntwo\xc3\xa9\n"));
    const std::string prefs = xkrun::readFile(dir + "/vexa/xkestrin.prefs");
    EXPECT_NE(prefs.find("<CR>_substitute: \xc3\xa9\n"), std::string::npos) << printable(prefs);

    // One changes the second line, the other keeps the base's.
    const std::string out = "merged \xff.txt";
    xkrun::Run merge =
        xkrun::run(dir, {"-base", latin, "-out", out, bad, accented},
                   "answer 1\nstate header_label#3\nactivate save\nactivate exit\n", "vexa_xkestrin", "C.UTF-8");
    EXPECT_EQ(merge.status, 0) << merge.log;
    // The result pane's header comes first.
    EXPECT_EQ(printable(valueOf(recordOf(merge, "state header_label#3 "))),
              printable("[2] bad\xc3\xbf\xc3\xbe\xc3\x83.txt"));
    EXPECT_EQ(xkrun::readFile(dir + "/" + out), "one\r\nTWO\r\n") << merge.log;
}

} // namespace
