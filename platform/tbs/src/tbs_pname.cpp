// Version-extended path names: a plain path, the marker, a version suffix.
#include "tbs/tbs_gui.h"

#include <cstdlib>
#include <cstring>

namespace {
const char kDefaultMarker[] = "@~";

// The marker in effect, or null when none is available.
const char *current_marker()
{
    const char *env = std::getenv("VEXA_VERSION_MARKER");
    const char *marker = env ? env : kDefaultMarker;
    if (!*marker || std::strlen(marker) >= TBS_VERSION_MARKER_SIZE)
        return nullptr;
    return marker;
}
} // namespace

extern "C" int tbs_version_ext_pname(char *marker, int flags, int reserved)
{
    if (!marker || flags != 0 || reserved != 0)
        return 1;
    const char *m = current_marker();
    if (!m) {
        marker[0] = '\0';
        return 1;
    }
    std::strcpy(marker, m);
    return 0;
}

extern "C" int tbs_pname_contains_version_suffix_at_index(const char *path, int *index)
{
    const char *m = current_marker();
    if (!path || !m || !*path)
        return 0;
    // The name part must not be empty: look from the second byte on.
    const char *at = std::strstr(path + 1, m);
    if (!at)
        return 0;
    if (index)
        *index = (int)(at - path);
    return 1;
}
