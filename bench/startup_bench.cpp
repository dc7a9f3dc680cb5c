// SPDX-License-Identifier: MIT
// The program's fixed costs, each beside what it is held to: the start-up to the first transcript
// page against a static C program that writes a line, and the cost of one snapshot in a scripted
// run of 1,000 conversions with the pictures written to a folder in memory.
// Every run goes through the tests' launcher.
// Usage: startup_bench KRYVON_BINARY STATIC_LINE_BINARY
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench/figures.h"
#include "tests/support/program_run.h"

namespace {

using kryvon::bench::Clock;
using kryvon::bench::Median;
using kryvon::bench::Ms;
using kryvon::bench::Verdict;
using kryvon::testing::Input;
using kryvon::testing::Launch;
using kryvon::testing::LaunchOptions;
using kryvon::testing::Output;

constexpr int kStartPairs = 41;
constexpr double kStartRatioTarget = 2;
constexpr int kConversions = 1'000;
constexpr int kSnapshotPairs = 5;
constexpr double kSnapshotTargetUs = 80;
constexpr int kPatienceMs = 120'000;  // a busy machine

struct Timing {
  double ms = -1;               // to the moment measured
  bool exited_cleanly = false;  // with status 0, after what was waited for came
};

// Launches `program` with standard input and output pipes, no window and no snapshots unless
// `settings` (NAME=VALUE) ask for them.
Launch Start(const std::string& program, std::vector<std::string> settings,
             LaunchOptions options = {}) {
  options.program = program;
  settings.insert(settings.begin(), "KRYVON_SNAPSHOTS=");
  return Launch(Input::Pipe, Output::Pipe, std::move(settings), {}, std::move(options));
}

// The time until standard output shows `until`, with standard input open and empty until then
// (so that a program that waits for keys has shown what it shows by then).
Timing Until(const std::string& program, std::string_view until,
             std::vector<std::string> settings) {
  Launch launch = Start(program, std::move(settings));
  Timing timing;
  const bool shown = launch.WaitForOutput(until);
  if (shown) timing.ms = Ms(Clock::now() - launch.started());
  launch.CloseInput();
  timing.exited_cleanly = launch.WaitForExit(kPatienceMs) && launch.exit_status() == 0 && shown;
  return timing;
}

// The time of the whole process, with `input` piped into it and standard output read to its end.
Timing Whole(const std::string& program, const std::string& input,
             std::vector<std::string> settings) {
  LaunchOptions options;
  options.on_output = [](std::string_view) {};  // only read
  Launch launch = Start(program, std::move(settings), std::move(options));
  launch.Type(input);
  launch.CloseInput();
  Timing timing;
  const bool ended = launch.WaitForExit(kPatienceMs);
  timing.ms = Ms(Clock::now() - launch.started());
  timing.exited_cleanly = ended && launch.exit_status() == 0;
  return timing;
}

// Interleaved pairs (kryvon, the static program, kryvon, ...), so that a busy moment of the machine
// weighs on both; the median of the pairs' ratios.
void StartUp(const char* kryvon, const char* static_line) {
  std::vector<double> kryvon_ms, line_ms, ratios;
  bool clean = true;
  for (int pair = 0; pair < kStartPairs; ++pair) {
    const Timing page = Until(kryvon, "\f\n", {"KRYVON_DISPLAY=none"});
    const Timing line = Until(static_line, "\n", {});
    clean = clean && page.exited_cleanly && line.exited_cleanly;
    kryvon_ms.push_back(page.ms);
    line_ms.push_back(line.ms);
    ratios.push_back(page.ms / line.ms);
  }
  const double ratio = Median(ratios);
  std::printf(
      "Start-up to the first transcript page: %.2f ms; a static C program to its line: "
      "%.2f ms (medians of %d interleaved pairs)\n",
      Median(kryvon_ms), Median(line_ms), kStartPairs);
  std::printf("  start-up / static C program: %.2f (target at most %.0f): %s\n", ratio,
              kStartRatioTarget, Verdict(clean && ratio <= kStartRatioTarget));
}

std::size_t CountFiles(const std::string& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

// The same run with and without snapshots, interleaved; the difference of the medians over the
// pictures taken.
void Snapshots(const char* kryvon) {
  std::string input;
  for (int conversion = 0; conversion < kConversions; ++conversion) input += "1\r100\r\r";
  input += "10\r\r";
  std::string folder_template =
      std::string(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") +
      "/kryvon-bench-startup-XXXXXX";
  const std::string folder = mkdtemp(folder_template.data());
  std::vector<double> with, without;
  std::size_t pictures = 0;
  bool clean = true;
  for (int pair = 0; pair < kSnapshotPairs; ++pair) {
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      std::filesystem::remove(entry.path());
    const Timing shots = Whole(kryvon, input, {"KRYVON_SNAPSHOTS=" + folder});
    pictures = CountFiles(folder);
    const Timing plain = Whole(kryvon, input, {});
    clean = clean && shots.exited_cleanly && plain.exited_cleanly;
    with.push_back(shots.ms);
    without.push_back(plain.ms);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  const double per_picture_us =
      1000 * (Median(with) - Median(without)) / static_cast<double>(pictures);
  std::printf(
      "\n%d conversions piped: %.1f ms with snapshots (%zu pictures in %s), %.1f ms "
      "without (medians of %d)\n",
      kConversions, Median(with), pictures, folder.c_str(), Median(without), kSnapshotPairs);
  std::printf("  one snapshot: %.1f us (target at most %.0f us): %s\n", per_picture_us,
              kSnapshotTargetUs,
              Verdict(clean && pictures > 0 && per_picture_us <= kSnapshotTargetUs));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: startup_bench KRYVON_BINARY STATIC_LINE_BINARY\n");
    return 2;
  }
  StartUp(argv[1], argv[2]);
  Snapshots(argv[1]);
  return 0;
}
