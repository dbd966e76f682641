// Inside the directory engine: message indexes and the shared-message helpers.
#ifndef VEXA_DDIFF_INTERNAL_H
#define VEXA_DDIFF_INTERNAL_H

#include <cstdio>

#include "vexa/ddiff.h"

namespace ddiff {

enum Msg {
    NOT_CODED_FORMAT = 0,
    NEWER_FORMAT = 1,
    BAD_CODED_STRING = 2,
    TROUBLE_READING = 3,
    TROUBLE_OPENING = 4,
    UNEXPECTED = 5,
    CANNOT_WRITE = 7,
    NO_PROCEDURES = 8,
    ABORTING = 9,
    NO_AUTOMATIC = 10,
    NAME_CONFLICT = 11,
};

// Prints a message of directory_mgrs at severity 6 (error).
void error(int index, ...);

// Tool services' shared messages under the group "ddiff".
void no_memory();
void cannot_open(const char *path, int err);
void cannot_remove(const char *path, int err);
void cannot_make_tmpfile(int err);

// Writes the header and coded title on a stream that is already open for
// writing; the handle is allocated in pool. 0 or 1 (after a message).
int adopt_output_stream(FILE *stream, stg_area_t *pool, const char *title, ddiff_coded_file_t **file);

} // namespace ddiff

#endif
