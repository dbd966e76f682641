// Generated merges for property tests of the text merge.
#include "test_merges.h"

#include <algorithm>
#include <random>
#include <utility>

namespace vexa_test {

namespace {

// Where an edit lies on one axis of base lines and places: place p at 2p,
// line i at 2i + 1. A move reaches from its lines to its place, over the
// lines it jumps.
std::pair<int, int> reach(const MergeEdit &e)
{
    int first = 2 * e.at, last = 2 * (e.at + e.removed);
    if (e.kind == MergeEdit::MOVE) {
        first = std::min(first, 2 * e.to);
        last = std::max(last, 2 * e.to);
    }
    return {first, last};
}

std::vector<int> places(const MergeEdit &e)
{
    if (e.kind == MergeEdit::INSERT)
        return {e.at};
    if (e.kind == MergeEdit::MOVE)
        return {e.to};
    return {};
}

// The contributor's lines: the base with its edits made.
std::vector<std::string> edited(const std::vector<std::string> &base, const std::vector<MergeEdit> &edits)
{
    const int n = (int)base.size();
    std::vector<std::vector<std::string>> before((size_t)n + 1);
    std::vector<const MergeEdit *> taken((size_t)n, nullptr);
    for (const MergeEdit &e : edits) {
        if (e.kind == MergeEdit::INSERT) {
            for (const auto &l : e.added)
                before[(size_t)e.at].push_back(l + "\n");
        } else {
            for (int i = e.at; i < e.at + e.removed; ++i)
                taken[(size_t)i] = &e;
        }
        if (e.kind == MergeEdit::MOVE)
            before[(size_t)e.to].insert(before[(size_t)e.to].end(), base.begin() + e.at,
                                        base.begin() + e.at + e.removed);
    }
    std::vector<std::string> out;
    for (int i = 0; i <= n; ++i) {
        out.insert(out.end(), before[(size_t)i].begin(), before[(size_t)i].end());
        if (i == n)
            break;
        const MergeEdit *e = taken[(size_t)i];
        if (!e)
            out.push_back(base[(size_t)i]);
        else if (e->kind == MergeEdit::CHANGE && e->at == i)
            for (const auto &l : e->added)
                out.push_back(l + "\n");
    }
    return out;
}

} // namespace

GeneratedMerge generate_merge(unsigned seed, int count)
{
    std::mt19937 rng(seed);
    auto pick = [&](int low, int high) { return low + (int)(rng() % (unsigned)(high - low + 1)); };
    GeneratedMerge g;
    const int n = pick(6, 36);
    g.base_lines = n;
    std::vector<std::string> base;
    for (int i = 0; i < n; ++i)
        base.push_back("b" + std::to_string(i) + "\n");
    g.files.push_back(base);
    for (int k = 1; k < count; ++k) {
        std::vector<MergeEdit> own;
        // One contributor's edits lie apart, an unchanged line between
        // any two, so that each stays an edit of its own; a move jumps
        // lines that it leaves as they are, at least twice its own and one
        // more, so that it is the block that moved.
        auto fits = [&](const MergeEdit &e) {
            auto [s, t] = reach(e);
            if (s < 0 || t > 2 * n)
                return false;
            for (const MergeEdit &o : own) {
                auto [a, b] = reach(o);
                if (!(s >= b + 2 || t <= a - 2))
                    return false;
            }
            return true;
        };
        int lines_added = 0;
        auto new_lines = [&](int count) {
            std::vector<std::string> lines;
            for (int i = 0; i < count; ++i)
                lines.push_back("k" + std::to_string(k) + "-" + std::to_string(lines_added++));
            return lines;
        };
        for (int tries = pick(1, 6); tries > 0; --tries) {
            MergeEdit e;
            e.contributor = k;
            if (k > 1 && rng() % 5 == 0 && !g.edits.empty()) {
                // Another contributor's edit, made the same.
                e = g.edits[rng() % g.edits.size()];
                e.contributor = k;
            } else {
                switch (rng() % 5) {
                case 0:
                    e.kind = MergeEdit::CHANGE;
                    e.removed = pick(1, std::min(4, n));
                    e.at = pick(0, n - e.removed);
                    e.added = new_lines(pick(1, 4));
                    break;
                case 1:
                    e.kind = MergeEdit::DELETE;
                    e.removed = pick(1, std::min(3, n));
                    e.at = pick(0, n - e.removed);
                    break;
                case 2:
                    e.kind = MergeEdit::INSERT;
                    e.at = pick(0, n);
                    e.added = new_lines(pick(1, 3));
                    break;
                default: {
                    e.kind = MergeEdit::MOVE;
                    e.removed = pick(1, 3);
                    e.at = pick(0, n - e.removed);
                    e.to = pick(0, n);
                    const int jump = e.to < e.at ? e.at - e.to : e.to - (e.at + e.removed);
                    if (jump < 2 * e.removed + 1)
                        continue;
                }
                }
            }
            if (fits(e))
                own.push_back(e);
        }
        std::vector<std::string> lines = edited(base, own);
        const unsigned encoding = rng() % 8;
        if (encoding == 0 && !lines.empty()) {
            // Every line end rewritten as CR LF: one change of every line.
            MergeEdit whole;
            whole.contributor = k;
            whole.kind = MergeEdit::CHANGE;
            whole.removed = n;
            for (auto &l : lines) {
                l.insert(l.size() - 1, "\r");
                whole.added.push_back(l.substr(0, l.size() - 1));
            }
            own = {whole};
        } else if (encoding == 1 && !lines.empty() && lines.back()[0] == 'k') {
            // The last line, one that the contributor put in, without its
            // line end.
            lines.back().pop_back();
        }
        g.edits.insert(g.edits.end(), own.begin(), own.end());
        g.files.push_back(lines);
    }
    return g;
}

std::string text_of_lines(const std::vector<std::string> &lines)
{
    std::string text;
    for (const auto &l : lines)
        text += l;
    return text;
}

std::vector<std::string> lines_of_text(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        out.push_back(text.substr(at, nl - at));
    if (at < text.size())
        out.push_back(text.substr(at));
    return out;
}

bool edits_overlap(const MergeEdit &a, const MergeEdit &b)
{
    if (a.contributor == b.contributor)
        return false;
    if (a.kind != MergeEdit::INSERT && b.kind != MergeEdit::INSERT && a.at < b.at + b.removed &&
        b.at < a.at + a.removed)
        return true;
    auto inside = [](const std::vector<int> &ps, const MergeEdit &o) {
        if (o.kind == MergeEdit::INSERT)
            return false;
        for (int p : ps)
            if (o.at < p && p < o.at + o.removed)
                return true;
        return false;
    };
    const std::vector<int> pa = places(a), pb = places(b);
    if (inside(pa, b) || inside(pb, a))
        return true;
    for (int p : pa)
        if (std::find(pb.begin(), pb.end(), p) != pb.end())
            return true;
    return false;
}

bool same_edit(const MergeEdit &a, const MergeEdit &b)
{
    return a.kind == b.kind && a.at == b.at && a.removed == b.removed && a.added == b.added &&
        (a.kind != MergeEdit::MOVE || a.to == b.to);
}

} // namespace vexa_test
