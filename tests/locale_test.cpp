// SPDX-License-Identifier: MIT
// Whether the user's locale writes UTF-8: the name the C library reads for the character set
// (LC_ALL, then LC_CTYPE, then LANG, the first set and not empty), the C library's own locales
// known by that name, the others asked of the C library.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/posix/process.h"

namespace kryvon {
namespace {

TEST(LocaleIsUtf8, FollowsTheNameTheCLibraryReads) {
  struct Case {
    const char *lc_all, *lc_ctype, *lang;  // null: not set
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false},  // the C locale
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "C.utf8", true},
      {nullptr, nullptr, "POSIX", false},
      {nullptr, "C", "C.UTF-8", false},  // LC_CTYPE before LANG
      {"C.UTF-8", "C", "POSIX", true},   // LC_ALL before both
      {"POSIX", "C.UTF-8", "C.UTF-8", false},
      {"", "", "C.UTF-8", true},  // an empty one counts as not set
      {"", "C", "C.UTF-8", false},
      {nullptr, nullptr, "xx_NOWHERE.UTF-8", false},  // not installed: the C locale
  };
  for (const Case& each : cases) {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    const char* values[] = {each.lc_all, each.lc_ctype, each.lang};
    for (int variable = 0; variable < 3; ++variable) {
      if (values[variable] == nullptr) {
        unsetenv(names[variable]);
      } else {
        setenv(names[variable], values[variable], 1);
      }
    }
    EXPECT_EQ(LocaleIsUtf8(), each.utf8)
        << "LC_ALL=" << (each.lc_all ? each.lc_all : "(unset)")
        << " LC_CTYPE=" << (each.lc_ctype ? each.lc_ctype : "(unset)")
        << " LANG=" << (each.lang ? each.lang : "(unset)");
  }
}

}  // namespace
}  // namespace kryvon
