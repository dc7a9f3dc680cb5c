// SPDX-License-Identifier: MIT
// Replays the committed inputs of one fuzz target, its seed corpus and the inputs of what fuzzing
// once found, so that an ordinary test run catches a regression. A failed check traps, and the
// test fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Inputs() {
  std::vector<std::string> paths;
  for (const char* folder : {KRYVON_FUZZ_CORPUS, KRYVON_FUZZ_REGRESSIONS}) {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
      if (entry.is_regular_file()) paths.push_back(entry.path().string());
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Each input is named before it runs: a trap ends the test without a message of its own.
TEST(Replay, CommittedInputsRunWithoutAFailedCheck) {
  const std::vector<std::string> inputs = Inputs();
  EXPECT_FALSE(inputs.empty()) << "no seed corpus in " << KRYVON_FUZZ_CORPUS;
  for (const std::string& path : inputs) {
    std::fprintf(stderr, "replaying %s\n", path.c_str());
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
}

}  // namespace
