// SPDX-License-Identifier: MIT
// What a piped start of the built program brings in: the libraries the dynamic loader loads for
// it, and the snapshots' folder made with the folders on its way.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace kryvon {
namespace {

using testing::Input;
using testing::Launch;
using testing::Output;

// The terminal's description, the maths and the C++ library are the program's own: the loader
// loads the C library alone (with itself and the kernel's vDSO), as the loader's listing says.
TEST(PipedStart, LoadsNoLibraryButTheCLibrary) {
  Launch run(Input::Pipe, Output::Pipe, {"LD_TRACE_LOADED_OBJECTS=1"});
  ASSERT_TRUE(run.WaitForExit());
  ASSERT_EQ(run.exit_status(), 0) << run.error_text();
  std::istringstream listing(run.output_text());
  std::vector<std::string> libraries;
  for (std::string line; std::getline(listing, line);) {
    std::istringstream words(line);
    std::string library;
    if (words >> library) libraries.push_back(library);
  }
  bool c_library = false;
  for (const std::string& library : libraries) {
    c_library = c_library || library == "libc.so.6";
    const bool own = library == "libc.so.6" || library.starts_with("linux-vdso") ||
                     library.find("/ld-linux") != std::string::npos ||
                     library.starts_with("ld-linux");
    EXPECT_TRUE(own) << library << " is loaded at every start";
  }
  EXPECT_TRUE(c_library) << run.output_text();
}

TEST(PipedStart, MakesTheSnapshotsFolderWithTheFoldersOnItsWay) {
  const testing::TemporaryFolder outside;
  const std::string folder = outside.path() + "/made/on/the/way";
  Launch run(Input::Pipe, Output::Pipe, {"KRYVON_SNAPSHOTS=" + folder});
  ASSERT_TRUE(run.Type("10\r\r"));
  run.CloseInput();
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_EQ(run.exit_status(), 0) << run.error_text();
  EXPECT_FALSE(testing::ReadFile(folder + "/0001.png").empty())
      << "no first picture in " << folder << ": " << run.error_text();
}

}  // namespace
}  // namespace kryvon
