// SPDX-License-Identifier: MIT
// The whole program as users run it, with what it shows read to the end.
//
// Side by side with GNU units and with the floor: the same conversions of BTU per hour to watts
// through a pipe into standard input, standard output a pipe that this program reads to its end
// and only counts, runs interleaved (kryvon, units, replay, kryvon, ...). The replay is the floor:
// this benchmark started again, which maps the transcript into memory, reads the same input to
// its end and writes the same transcript from there. Every run goes through the tests' launcher.
// Each figure is the median of the pairs' ratios, with their spread; every result of Kryvon's
// transcript is checked against the value the calculator's factor gives, in a run of its own. Then
// the start-up to the first transcript page, a scaling run, and the window's wake-ups while it
// waits.
// Usage: program_bench KRYVON_BINARY
//        program_bench --replay TRANSCRIPT_FILE (the floor's process)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/figures.h"
#include "tests/support/program_run.h"
#include "tests/support/xvfb.h"

namespace {

using kryvon::bench::Clock;
using kryvon::bench::Median;
using kryvon::bench::Ms;
using kryvon::bench::Verdict;
using kryvon::testing::Input;
using kryvon::testing::Launch;
using kryvon::testing::LaunchOptions;
using kryvon::testing::Output;

constexpr int kConversions = 10'000;
constexpr int kPairs = 7;
constexpr double kUnitsRatioTarget = 0.25;
constexpr double kFloorRatioTarget = 2;
constexpr std::size_t kReplayWriteSize = 256 * 1024;  // as the transcript writes
constexpr double kStartTargetMs = 3;
constexpr double kMemoryTargetMb = 16;
constexpr int kPatienceMs = 600'000;  // for the largest run on a busy machine
// This benchmark itself, as the process that runs it sees it: the replay's program.
constexpr const char* kSelf = "/proc/self/exe";

// The peak resident memory of a running process: of its own image, since it started its program.
long PeakKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

struct Outcome {
  double wall_ms = 0;
  double peak_mb = 0;
  bool exited_cleanly = false;
};

// Launches `program` (the path of the built one, "units" from the PATH, or this benchmark) with
// standard input and output pipes, no window and no snapshots unless `environment` asks for them.
Launch Start(const std::string& program, std::vector<std::string> arguments,
             std::vector<std::string> environment,
             std::function<void(std::string_view)> on_output = nullptr) {
  LaunchOptions options;
  options.program = program;
  options.on_output = std::move(on_output);
  environment.insert(environment.begin(), "KRYVON_SNAPSHOTS=");
  return Launch(Input::Pipe, Output::Pipe, std::move(environment), std::move(arguments),
                std::move(options));
}

// Runs `program` with `input` written into its standard input, which then ends, and its standard
// output read to the end; each piece read goes to `on_output`. With `sample_memory`, the program's
// peak memory is read each time output comes (the program runs until the end).
Outcome Run(const std::string& program, std::vector<std::string> arguments,
            const std::string& input, std::vector<std::string> environment,
            const std::function<void(std::string_view)>& on_output, bool sample_memory = false) {
  pid_t pid = -1;
  long peak_kb = 0;
  Launch launch =
      Start(program, std::move(arguments), std::move(environment), [&](std::string_view piece) {
        if (sample_memory) peak_kb = std::max(peak_kb, PeakKilobytes(pid));
        on_output(piece);
      });
  pid = launch.pid();
  launch.Type(input);
  launch.CloseInput();
  Outcome outcome;
  const bool ended = launch.WaitForExit(kPatienceMs);
  outcome.wall_ms = Ms(Clock::now() - launch.started());
  outcome.peak_mb = static_cast<double>(peak_kb) / 1024;
  outcome.exited_cleanly = ended && launch.exit_status() == 0;
  return outcome;
}

// The numbers that follow `marker` in a stream, up to the next blank.
class NumberScan {
 public:
  explicit NumberScan(std::string marker) : marker_(std::move(marker)) {}
  void Feed(std::string_view piece) {
    carry_.append(piece);
    std::size_t at = 0;
    for (;;) {
      const std::size_t found = carry_.find(marker_, at);
      if (found == std::string::npos) break;
      const std::size_t number = found + marker_.size();
      const std::size_t end = carry_.find_first_of(" \n", number);
      if (end == std::string::npos) {
        at = found;
        break;
      }
      numbers.push_back(std::strtod(carry_.c_str() + number, nullptr));
      at = end;
    }
    // Keep only what may still hold the start of a marker.
    const std::size_t keep = std::max(at, carry_.size() > 64 ? carry_.size() - 64 : 0);
    carry_.erase(0, keep);
  }
  std::vector<double> numbers;

 private:
  std::string marker_;
  std::string carry_;
};

struct Inputs {
  std::string kryvon, units;
};

// The same values for both: menu choice 1, the value, Enter at the continue prompt; then choice
// 10 and Enter at the closing prompt. GNU units reads "You have" and "You want" lines.
Inputs MakeInputs(int conversions) {
  Inputs inputs;
  for (int i = 0; i < conversions; ++i) {
    char value[32];
    std::snprintf(value, sizeof value, "%g", 100 + 0.75 * i);
    inputs.kryvon += std::string("1\r") + value + "\r\r";
    inputs.units += std::string(value) + " btu/hr\nwatts\n";
  }
  inputs.kryvon += "10\r\r";
  return inputs;
}

const std::vector<std::string> kNoPicture = {"KRYVON_DISPLAY=none"};

// The replay's process: the transcript mapped into memory, the input read to its end, then the
// transcript written from the mapping. Mapped, not read, so that the floor holds no copying that
// the program's own run does not.
int Replay(const char* transcript_file) {
  const int file = open(transcript_file, O_RDONLY);
  struct stat about {};
  if (file < 0 || fstat(file, &about) != 0 || about.st_size == 0) return 1;
  const std::size_t size = static_cast<std::size_t>(about.st_size);
  void* mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file, 0);
  close(file);
  if (mapping == MAP_FAILED) return 1;
  const char* transcript = static_cast<const char*>(mapping);
  std::vector<char> discard(1 << 16);
  while (read(STDIN_FILENO, discard.data(), discard.size()) > 0) {
  }
  for (std::size_t at = 0; at < size;) {
    const ssize_t count =
        write(STDOUT_FILENO, transcript + at, std::min(kReplayWriteSize, size - at));
    if (count <= 0) return 1;
    at += static_cast<std::size_t>(count);
  }
  return 0;
}

struct Ratio {
  double median = 0, lowest = 0, highest = 0;
};

Ratio RatioOf(const std::vector<double>& numerators, const std::vector<double>& denominators) {
  std::vector<double> ratios;
  for (std::size_t pair = 0; pair < numerators.size(); ++pair)
    ratios.push_back(numerators[pair] / denominators[pair]);
  return Ratio{Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
               *std::max_element(ratios.begin(), ratios.end())};
}

// Every result once, each value times the calculator's factor to the digits a Single prints.
bool ResultsRight(const std::vector<double>& numbers) {
  bool same = numbers.size() == static_cast<std::size_t>(kConversions);
  for (std::size_t i = 0; same && i < numbers.size(); ++i) {
    const double expected = (100 + 0.75 * static_cast<double>(i)) * 0.29287;
    same = std::fabs(numbers[i] - expected) <= 1e-6 * expected + 0.006;
  }
  return same;
}

// `cells`: the KRYVON_CELLS setting.
int SideBySide(const char* kryvon, const char* cells) {
  const Inputs inputs = MakeInputs(kConversions);
  const std::vector<std::string> environment = {"KRYVON_DISPLAY=none",
                                                std::string("KRYVON_CELLS=") + cells};
  // Untimed: the transcript kept whole and checked, and units' answers counted.
  std::string transcript;
  const Outcome checked_run = Run(
      kryvon, {}, inputs.kryvon, environment,
      [&transcript](std::string_view piece) { transcript.append(piece); }, true);
  NumberScan kryvon_results("Watts = ");
  kryvon_results.Feed(transcript);
  NumberScan units_results("\t* ");
  const Outcome units_run = Run("units", {"--quiet"}, inputs.units, {"LC_ALL=C"},
                                [&](std::string_view piece) { units_results.Feed(piece); });
  if (!checked_run.exited_cleanly || !units_run.exited_cleanly) {
    std::fprintf(stderr, "a run failed: %s\n", !checked_run.exited_cleanly ? kryvon : "units");
    return 1;
  }
  const bool checked = ResultsRight(kryvon_results.numbers) &&
                       units_results.numbers.size() == static_cast<std::size_t>(kConversions);
  const kryvon::testing::TemporaryFolder folder;
  const std::string transcript_file = folder.path() + "/transcript";
  std::ofstream(transcript_file, std::ios::binary) << transcript;
  // Timed: every output only read to its end and counted, through the same launcher for all three.
  std::vector<double> kryvon_ms, units_ms, replay_ms;
  bool same_size = true;
  for (int pair = 0; pair < kPairs; ++pair) {
    std::size_t bytes = 0;
    auto count = [&bytes](std::string_view piece) { bytes += piece.size(); };
    const Outcome a = Run(kryvon, {}, inputs.kryvon, environment, count);
    same_size = same_size && bytes == transcript.size();
    const Outcome b = Run("units", {"--quiet"}, inputs.units, {"LC_ALL=C"}, count);
    bytes = 0;
    const Outcome c = Run(kSelf, {"--replay", transcript_file}, inputs.kryvon, {}, count);
    same_size = same_size && bytes == transcript.size();
    if (!a.exited_cleanly || !b.exited_cleanly || !c.exited_cleanly) {
      std::fprintf(stderr, "a timed run failed\n");
      return 1;
    }
    kryvon_ms.push_back(a.wall_ms);
    units_ms.push_back(b.wall_ms);
    replay_ms.push_back(c.wall_ms);
  }
  const Ratio units = RatioOf(kryvon_ms, units_ms);
  const Ratio floor = RatioOf(kryvon_ms, replay_ms);
  std::printf(
      "\nThe whole program, KRYVON_CELLS=%s: %d conversions of BTU/hr to watts piped in, standard "
      "output read to its end\n(%d interleaved runs of each, medians)\n",
      cells, kConversions, kPairs);
  std::printf("%-44s %12s %12s\n", "Program", "Wall ms", "Output MB");
  std::printf("%-44s %12.1f %12.1f\n", "kryvon (transcript)", Median(kryvon_ms),
              static_cast<double>(transcript.size()) / 1e6);
  std::printf("%-44s %12.1f\n", "GNU units", Median(units_ms));
  std::printf("%-44s %12.1f\n", "replay of the transcript from a buffer (floor)",
              Median(replay_ms));
  std::printf(
      "Every result in the transcript (and every one from units), same size each time: %s\n",
      checked && same_size ? "yes" : "NO");
  std::printf(
      "Time of kryvon / time of GNU units: %.3f, pairs from %.3f to %.3f (target at most %.2f): "
      "%s\n",
      units.median, units.lowest, units.highest, kUnitsRatioTarget,
      Verdict(units.median <= kUnitsRatioTarget && checked));
  std::printf(
      "Time of kryvon / time of the replay: %.2f, pairs from %.2f to %.2f (target at most %.0f): "
      "%s\n",
      floor.median, floor.lowest, floor.highest, kFloorRatioTarget,
      Verdict(floor.median <= kFloorRatioTarget && checked));
  std::printf("Peak memory of kryvon: %.1f MB (target below %.0f MB): %s\n", checked_run.peak_mb,
              kMemoryTargetMb, Verdict(checked_run.peak_mb < kMemoryTargetMb));
  return checked && same_size ? 0 : 1;
}

int StartUp(const char* kryvon) {
  // Standard input stays open and empty: the program shows its menu and waits.
  std::vector<double> first_page_ms, units_ms;
  for (int run = 0; run < 15; ++run) {
    Launch page = Start(kryvon, {}, kNoPicture);
    if (!page.WaitForOutput("\f")) {
      std::fprintf(stderr, "no first page from %s\n", kryvon);
      return 1;
    }
    first_page_ms.push_back(Ms(Clock::now() - page.started()));
    page.CloseInput();
    page.WaitForExit();
    units_ms.push_back(
        Run("units", {"--quiet"}, "", {"LC_ALL=C"}, [](std::string_view) {}).wall_ms);
  }
  const double start = Median(first_page_ms);
  std::printf(
      "\nStart-up to the first transcript page, KRYVON_DISPLAY=none: %.2f ms (target under %.0f "
      "ms): %s\n",
      start, kStartTargetMs, Verdict(start < kStartTargetMs));
  std::printf("  for comparison, GNU units as a whole process: %.2f ms (medians of 15)\n",
              Median(units_ms));
  return 0;
}

void Scaling(const char* kryvon) {
  std::printf("\nScaling, transcript read to its end\n");
  std::printf("%-14s %14s %18s %16s\n", "Conversions", "Wall ms", "us per conversion",
              "Peak memory MB");
  std::vector<double> per_conversion, peaks;
  for (int conversions : {1'000, 10'000, 100'000}) {
    const Inputs inputs = MakeInputs(conversions);
    std::vector<double> times;
    double peak = 0;
    for (int run = 0; run < 3; ++run) {
      const Outcome outcome = Run(
          kryvon, {}, inputs.kryvon, kNoPicture, [](std::string_view) {}, true);
      times.push_back(outcome.wall_ms);
      peak = std::max(peak, outcome.peak_mb);
    }
    const double wall = Median(times);
    per_conversion.push_back(1000 * wall / conversions);
    peaks.push_back(peak);
    std::printf("%-14d %14.1f %18.2f %16.1f\n", conversions, wall, per_conversion.back(), peak);
  }
  // The smallest run carries the start-up; the larger ones show the steady cost.
  const double time_spread = per_conversion[2] / per_conversion[1];
  const double memory_spread = peaks[2] - peaks[0];
  std::printf("Time per conversion 100,000 / 10,000: %.2f (flat: within 1.25): %s\n", time_spread,
              Verdict(time_spread <= 1.25));
  std::printf("Peak memory 100,000 - 1,000: %.1f MB (flat: within 1 MB): %s\n", memory_spread,
              Verdict(memory_spread <= 1));
}

long VoluntarySwitches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
  }
  return -1;
}

void WindowIdle(const char* kryvon) {
  kryvon::testing::XvfbServer server;
  const std::string why = server.Start();
  if (!why.empty()) {
    std::printf("\nWindow idle wake-ups: not measured (%s)\n", why.c_str());
    return;
  }
  // The window open on the menu, its keys from a pipe that stays open and silent.
  Launch window = Start(kryvon, {}, {"KRYVON_DISPLAY=window", "DISPLAY=" + server.display()});
  long wakes = -1;
  if (window.WaitForOutput("\f")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the window settles
    const long before = VoluntarySwitches(window.pid());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    wakes = (VoluntarySwitches(window.pid()) - before) / 2;
  }
  window.CloseInput();
  window.WaitForExit();
  std::printf("\nWindow idle wake-ups, menu waiting for a key: %ld per second (target none): %s\n",
              wakes, Verdict(wakes == 0));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--replay") == 0) return Replay(argv[2]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s KRYVON_BINARY\n", argv[0]);
    return 2;
  }
  int status = SideBySide(argv[1], "braille") | SideBySide(argv[1], "blank");
  status |= StartUp(argv[1]);
  Scaling(argv[1]);
  WindowIdle(argv[1]);
  return status;
}
