// The test support library without X: child processes with captured
// streams, temporary folders and files, coded directory files, generated
// merges. The X harness is xtest_support.h.
#pragma once

#include "test_coded_dir.h"
#include "test_encodings.h"
#include "test_files.h"
#include "test_locale.h"
#include "test_merges.h"
#include "test_run.h"
