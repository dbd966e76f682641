// Locales that a test runs in but a machine may lack (only C and C.UTF-8
// come with every system): built with localedef from the system's locale
// sources (Debian's package "locales") into build/test-locales, once per
// build tree, and found there through LOCPATH.
#pragma once

#include <string>
#include <vector>

namespace vexa_test {

// Makes the named locales ("ja_JP.eucJP", "ja_JP.SJIS", "zh_TW.BIG5",
// "zh_CN.GB18030", "C", "C.UTF-8" and the like) available. True with the
// value that LOCPATH must have for them in *locpath ("" when the system
// has them all, or for the built-in ones alone); false with the reason in
// *error when one cannot be made.
bool ensure_locales(const std::vector<std::string> &names, std::string *locpath, std::string *error);

} // namespace vexa_test
