// The graphical program's start-up against the command-line program on the
// same files: vexa_xkestrin from its start until the compare window is
// shown and idle (its test hook quits it at the first idle moment), and
// vexa_kestrin printing its side-by-side report. Both run in the locale
// given (LANG); with a reference locale the graphical program also runs in
// that one in every round, and the two are set side by side: the time's
// ratio, and the peak memory's difference beside what the wider storage
// unit of the text needs for the text shown. Memory is warmed before each
// run (see warmMemory).
#include "test_files.h"
#include "xkestrin_bench_run.h"

#include <cwchar>
#include <locale.h>

namespace {

using vexa_bench::in_child;
using vexa_bench::Measure;

// Words of the mixed text: Latin letters with accents (one precomposed,
// one a letter and a combining mark), Greek, Cyrillic, ideographs, kana
// and Hangul.
const char *const kWords[] = {"caf\xc3\xa9",
                              "nai\xcc\x88ve",
                              "\xce\xb5\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac",
                              "\xd1\x80\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9",
                              "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
                              "\xe3\x81\x8b\xe3\x81\xaa",
                              "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4",
                              "\xe4\xb8\xad\xe6\x96\x87"};

// The base text of the mixed case: the benchmarks' numbered lines with two
// of the words.
std::vector<std::string> mixedText(int lines)
{
    std::mt19937 rng(11);
    std::vector<std::string> base = xkbench::baseText(lines);
    const size_t n = sizeof kWords / sizeof kWords[0];
    for (std::string &l : base) {
        l.pop_back();
        l += std::string(" ") + kWords[rng() % n] + " " + kWords[rng() % n] + "\n";
    }
    return base;
}

// A base text and contributors with changes, insertions and deletions
// spread over the whole file.
bool makeFiles(const std::string &dir, int lines, bool mixed)
{
    std::vector<std::string> base = mixed ? mixedText(lines) : xkbench::baseText(lines);
    const char *changed = mixed ? "chang\xc3\xa9 \xe5\xa4\x89 " : "changed ";
    const char *other = mixed ? "\xd0\xb4\xd1\x80\xd1\x83\xd0\xb3\xd0\xbe\xd0\xb9 " : "other ";
    std::vector<std::string> mine = xkbench::contributor(base, {97, 10, 40, 70, true, changed, "inserted ", {}});
    std::vector<std::string> theirs = xkbench::contributor(base, {89, 20, -1, 50, false, other, "added ", {}});
    return vexa_bench::write_lines(dir + "/base", base) && vexa_bench::write_lines(dir + "/mine", mine) &&
        vexa_bench::write_lines(dir + "/theirs", theirs);
}

// Bytes each character of the text takes in the widget's buffer under the
// locale: one, two, or a wide character (as the text widget decides).
size_t unitBytes(const std::string &lang)
{
    locale_t loc = newlocale(LC_CTYPE_MASK, lang.c_str(), (locale_t)0);
    if (!loc)
        return 1;
    locale_t old = uselocale(loc);
    size_t max = MB_CUR_MAX;
    uselocale(old);
    freelocale(loc);
    return max <= 1 ? 1 : max == 2 ? 2 : sizeof(wchar_t);
}

// Characters of a file in the locale; a byte that starts none counts as one.
long characters(const std::string &path, const std::string &lang)
{
    std::string text = vexa_test::read_file(path);
    locale_t loc = newlocale(LC_CTYPE_MASK, lang.c_str(), (locale_t)0);
    if (!loc)
        return (long)text.size();
    locale_t old = uselocale(loc);
    long count = 0;
    std::mbstate_t state{};
    for (size_t i = 0; i < text.size(); ++count) {
        if ((unsigned char)text[i] < 0x80) {
            ++i;
            continue;
        }
        size_t n = std::mbrlen(text.data() + i, text.size() - i, &state);
        if (n == 0 || n > text.size() - i) {
            state = std::mbstate_t{};
            n = 1;
        }
        i += n;
    }
    uselocale(old);
    freelocale(loc);
    return count;
}

// The graphical program in the locale (first) against the same in the
// reference locale (second): the time's ratio against its target, the peak
// memory's difference against what the wider units of the text take.
void printLocales(const xkbench::Pairs &p, const char *what, const std::string &lang, const std::string &ref,
                  double target, double allowKb)
{
    using xkbench::median;
    const double ratio = median(p.time), extra = median(p.extraKb);
    std::printf("%s: %s %6.3f s %8.0f KB | %s %6.3f s %8.0f KB | time x%.2f (target x%.1f) | memory %+.0f KB "
                "(wider units %.0f KB)%s%s\n",
                what, lang.c_str(), median(p.seconds[0]), median(p.kb[0]), ref.c_str(), median(p.seconds[1]),
                median(p.kb[1]), ratio, target, extra, allowKb,
                ratio <= target && extra <= allowKb ? "" : " (over the target)", p.failed ? " (a run failed)" : "");
    std::fflush(stdout);
}

struct Case {
    int lines, files;
    bool mixed;
    double target; // time in the locale against the reference locale
};

} // namespace

int main(int argc, char **argv)
{
    std::string dir;
    int rounds = 1;
    if (!xkbench::setUp(argc, argv, "/tmp/xkestrin_bench", &dir, &rounds))
        return 1;
    const std::string lang = argc > 3 ? argv[3] : "";
    const std::string ref = argc > 4 ? argv[4] : "";
    const Case cases[] = {{100, 2, false, 1.3},     {100000, 2, false, 1.3},  {100000, 3, false, 1.3},
                          {1000000, 2, false, 1.3}, {1000000, 3, false, 1.3}, {1000000, 3, true, 1.5}};
    int worst = 0;
    // Memory touched and freed before each run: half as much again as the
    // largest run so far needed, so that the next finds it ready.
    size_t warmMb = 64;
    auto warmFor = [](const Measure &m) { return size_t(m.peak_kb) * 3 / 2 / 1024; };
    int made = -1;
    bool madeMixed = false;
    for (const Case &c : cases) {
        if (c.lines != made || c.mixed != madeMixed) {
            if (in_child([&] { return makeFiles(dir, c.lines, c.mixed) ? 0 : 1; }).status != 0)
                return 1;
            made = c.lines;
            madeMixed = c.mixed;
        }
        std::vector<std::string> paths = {"base", "mine"};
        if (c.files == 3)
            paths.push_back("theirs");
        xkbench::Pairs pairs, locales;
        for (int round = 0; round < rounds; ++round) {
            xkbench::warmMemory(warmMb);
            Measure cli = xkbench::runProgram("vexa_kestrin", paths, dir, "", "", lang);
            xkbench::warmMemory(warmMb);
            Measure gui = xkbench::runProgram("vexa_xkestrin", paths, dir, "quit\n", "", lang);
            warmMb = std::max(warmMb, warmFor(gui));
            // Both end with 1: the files differ.
            pairs.add(gui, cli, cli.status == 1 && gui.status == 1);
            if (!ref.empty()) {
                xkbench::warmMemory(warmMb);
                Measure other = xkbench::runProgram("vexa_xkestrin", paths, dir, "quit\n", "", ref);
                warmMb = std::max(warmMb, warmFor(other));
                locales.add(gui, other, gui.status == 1 && other.status == 1);
            }
        }
        char what[64];
        std::snprintf(what, sizeof what, "%7d lines%s, %d files", c.lines, c.mixed ? " of mixed UTF-8" : "", c.files);
        pairs.print(what);
        worst = worst || pairs.failed;
        if (!ref.empty()) {
            // Each pane holds its file's text (padding lines aside).
            const double wider = (double)unitBytes(lang) - (double)unitBytes(ref);
            double allowKb = 0;
            for (const std::string &p : paths)
                allowKb += wider * (double)characters(dir + "/" + p, lang) / 1024;
            allowKb = std::max(0.0, allowKb);
            printLocales(locales, what, lang, ref, c.target, allowKb);
            worst = worst || locales.failed;
            // The peak above holds the pages of the files the program maps,
            // the C library's locale data among them; one sampled run in
            // each locale sets its own (anonymous) memory apart. The hook
            // waits a moment first, so that the window at rest is sampled.
            xkbench::Resident own[2];
            for (int k = 0; k < 2; ++k) {
                xkbench::warmMemory(warmMb);
                own[k] = xkbench::sampleResident("vexa_xkestrin", paths, dir, "wait 100\nquit\n", k ? ref : lang);
            }
            const long anonKb = own[0].anon_kb - own[1].anon_kb;
            std::printf("%s: sampled peaks: anonymous %+ld KB (wider units %.0f KB)%s, mapped files %+ld KB%s\n", what,
                        anonKb, allowKb, (double)anonKb <= allowKb ? "" : " (over the target)",
                        own[0].file_kb - own[1].file_kb,
                        own[0].status == 1 && own[1].status == 1 ? "" : " (a run failed)");
            std::fflush(stdout);
            worst = worst || own[0].status != 1 || own[1].status != 1;
        }
    }
    return worst;
}
