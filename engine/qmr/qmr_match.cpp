// Pairing of the middle lines of two files: unique anchors, extension to
// equal neighbours, then a bounded search for the lines left over.
#include <algorithm>

#include "qmr_internal.h"

namespace {

const int look_ahead = 50;
const int equal_gap_limit = 5;

struct matcher {
    qmr_line_t *const *A;
    qmr_line_t *const *B;
    int lastA, lastB;
    int *mapA, *mapB;

    void pair(int k, int j)
    {
        mapA[k] = j;
        mapB[j] = k;
    }

    // Does B[j] start a run long enough to take A[k] with gap g?
    bool run_fits(int k, int j, int lo, int g) const
    {
        int d = j - lo;
        if (g == d && g <= equal_gap_limit)
            return true;
        int need = std::max(g, d);
        if (need <= 1)
            return true;
        int count = 1;
        // A run cut short by the end of either middle part does not count.
        for (int t = 1; k + t <= lastA && j + t <= lastB; t++) {
            if (A[k + t] != B[j + t])
                return false;
            if (++count >= need)
                return true;
        }
        return false;
    }

    int search(int k, int g, int lo, int hi) const
    {
        for (int j = lo; j <= hi; j++) {
            if (B[j] == A[k] && run_fits(k, j, lo, g))
                return j;
        }
        return -1;
    }

    void link(int k, int j)
    {
        for (int i = k, i2 = j; i <= lastA && i2 <= lastB; i++, i2++) {
            if (mapA[i] != -2 || mapB[i2] != -2 || A[i] != B[i2])
                break;
            pair(i, i2);
        }
        for (int i = k - 1, i2 = j - 1; i >= 0 && i2 >= 0; i--, i2--) {
            if (mapA[i] != -2 || mapB[i2] != -2 || A[i] != B[i2])
                break;
            pair(i, i2);
        }
    }

    void run(int a, int b)
    {
        // One pass over the records of both files, A's line k beside B's
        // line k: on a large file each record visit is a cache miss, and
        // the two files' lines at one index are mostly the same records.
        // B's entries are set as they are reached unless a pairing made
        // from A has already set them.
        const int unset = -3;
        std::fill(mapB, mapB + lastB + 1, unset);
        const uint32_t dup_mask = (1u << a) | (1u << b);
        for (int k = 0; k <= std::max(lastA, lastB); k++) {
            if (k <= lastA) {
                const qmr_line_t *rec = A[k];
                if (rec->first[b] == -1) {
                    mapA[k] = -1;
                } else if ((rec->dup_bits & dup_mask) == 0) {
                    pair(k, rec->first[b]);
                } else if (k > 0 && mapA[k - 1] >= 0 && mapA[k - 1] < lastB && B[mapA[k - 1] + 1] == rec) {
                    pair(k, mapA[k - 1] + 1);
                } else {
                    mapA[k] = -2;
                }
            }
            if (k <= lastB && mapB[k] == unset)
                mapB[k] = B[k]->first[a] == -1 ? -1 : -2;
        }

        for (int k = lastA - 1; k >= 0; k--) {
            int j = mapA[k + 1];
            if (mapA[k] == -2 && j >= 1 && mapB[j - 1] == -2 && B[j - 1] == A[k])
                pair(k, j - 1);
        }

        int pa = 0, pb = 0;
        for (int k = 0; k <= lastA;) {
            int v = mapA[k];
            if (v >= 0) {
                pa = k;
                pb = v;
                k++;
            } else if (v == -1) {
                k++;
            } else {
                int gap = k - pa;
                if (gap > look_ahead) {
                    k++;
                    continue;
                }
                int j = search(k, gap, pb, std::min(pb + look_ahead, lastB));
                if (j >= 0) {
                    link(k, j);
                    k++;
                } else {
                    k += 2;
                }
            }
        }
    }
};

const char index_out_of_range[] = "File index out-of-range for session (%d).\n";

int *new_map(qmr_session_t *session, int count)
{
    return static_cast<int *>(qmr_array_alloc(session, sizeof(int) * static_cast<size_t>(count > 0 ? count : 1)));
}

} // namespace

extern "C" {

int qmr_engine_match(qmr_session_t *session, int a, int b, int **map_a, int *count_a, int **map_b, int *count_b)
{
    if (!session || !map_a || !count_a || !map_b || !count_b)
        return 1;
    for (int index : {a, b}) {
        if (index < 0 || index >= session->count) {
            imsg_print(IMSG_OUTPUT, index_out_of_range, -1, index);
            return 1;
        }
    }
    const qmr_file_t *fa = &session->files[a];
    const qmr_file_t *fb = &session->files[b];
    int na = fa->last_middle + 1, nb = fb->last_middle + 1;
    // The maps belong to the session's area, and go with it.
    int *ma = new_map(session, na), *mb = new_map(session, nb);
    if (!ma || !mb)
        return 1;
    ma[0] = mb[0] = -1;
    matcher m{fa->lines, fb->lines, fa->last_middle, fb->last_middle, ma, mb};
    m.run(a, b);
    *map_a = ma;
    *count_a = na;
    *map_b = mb;
    *count_b = nb;
    return 0;
}

} // extern "C"
