// SPDX-License-Identifier: MIT
// The whole program as users run it, with what it shows read to the end.
//
// Side by side with GNU units: the same conversions of BTU per hour to watts through a pipe into
// standard input, standard output a pipe that this program reads to its end, runs interleaved
// (kryvon, units, kryvon, units, ...), the median of each; every result of Kryvon's transcript is
// checked against the one units gives. Then the start-up to the first transcript page, a scaling
// run, and the window's wake-ups while it waits.
// Usage: program_bench KRYVON_BINARY
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kConversions = 10'000;
constexpr int kPairs = 7;
constexpr double kRatioTarget = 0.5;
constexpr double kStartTargetMs = 3;
constexpr double kMemoryTargetMb = 16;

double Ms(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

const char* Verdict(bool met) {
  return met ? "met" : "MISSED";
}

// The peak resident memory of a running process (its own, since it started its program).
long PeakKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

struct Outcome {
  double wall_ms = 0;
  double first_output_ms = -1;  // when the first byte of output came
  double peak_mb = 0;
  bool exited_cleanly = false;
  pid_t pid = -1;
};

// Runs `argv` with `input` written into a pipe on its standard input and its standard output a
// pipe read to the end; each piece read goes to `on_output`. `close_input`, when given, keeps
// standard input open (after the input) until it says so. The display is never a window unless
// `environment` asks for one, and there are no snapshots.
Outcome Run(const std::vector<const char*>& argv, const std::string& input,
            const std::vector<std::string>& environment,
            const std::function<void(std::string_view)>& on_output,
            const std::function<bool(const Outcome&)>& close_input = nullptr) {
  std::vector<std::string> settings = {"KRYVON_SNAPSHOTS="};
  settings.insert(settings.end(), environment.begin(), environment.end());
  kryvon::testing::LaunchOptions options;
  options.program = argv[0];
  Outcome outcome;
  long peak_kb = 0;
  const auto start = Clock::now();
  options.on_output = [&](std::string_view piece) {
    // Each time output comes: the program runs (and has started its own image) until the end.
    peak_kb = std::max(peak_kb, PeakKilobytes(outcome.pid));
    if (outcome.first_output_ms < 0) outcome.first_output_ms = Ms(Clock::now() - start);
    on_output(piece);
  };
  kryvon::testing::Launch launch(kryvon::testing::Input::Pipe, kryvon::testing::Output::Pipe,
                                 settings, {argv.begin() + 1, argv.end()}, std::move(options));
  outcome.pid = launch.pid();
  launch.Type(input);
  while (close_input && !close_input(outcome) && !launch.WaitForExit(10)) {
  }
  launch.CloseInput();
  launch.WaitForExit(std::numeric_limits<int>::max());
  outcome.wall_ms = Ms(Clock::now() - start);
  outcome.peak_mb = static_cast<double>(peak_kb) / 1024;
  outcome.exited_cleanly = launch.exit_status() == 0;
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

int SideBySide(const char* kryvon) {
  const Inputs inputs = MakeInputs(kConversions);
  std::vector<double> kryvon_ms, units_ms;
  double peak_mb = 0;
  std::size_t transcript_bytes = 0;
  bool checked = true;
  for (int pair = 0; pair < kPairs; ++pair) {
    NumberScan kryvon_results("Watts = ");
    std::size_t bytes = 0;
    const Outcome a = Run({kryvon}, inputs.kryvon, kNoPicture, [&](std::string_view piece) {
      bytes += piece.size();
      kryvon_results.Feed(piece);
    });
    NumberScan units_results("\t* ");
    const Outcome b = Run({"units", "--quiet"}, inputs.units, {"LC_ALL=C"},
                          [&](std::string_view piece) { units_results.Feed(piece); });
    if (!a.exited_cleanly || !b.exited_cleanly) {
      std::fprintf(stderr, "a run failed: %s\n", !a.exited_cleanly ? kryvon : "units");
      return 1;
    }
    // Every result once, each value times the calculator's factor to the digits a Single
    // prints; and units answered every line too.
    bool same = kryvon_results.numbers.size() == static_cast<std::size_t>(kConversions) &&
                units_results.numbers.size() == kryvon_results.numbers.size();
    for (std::size_t i = 0; same && i < kryvon_results.numbers.size(); ++i) {
      const double expected = (100 + 0.75 * static_cast<double>(i)) * 0.29287;
      same = std::fabs(kryvon_results.numbers[i] - expected) <= 1e-6 * expected + 0.006;
    }
    checked = checked && same;
    kryvon_ms.push_back(a.wall_ms);
    units_ms.push_back(b.wall_ms);
    peak_mb = std::max(peak_mb, a.peak_mb);
    transcript_bytes = bytes;
  }
  const double ratio = Median(kryvon_ms) / Median(units_ms);
  std::printf(
      "\nThe whole program: %d conversions of BTU/hr to watts piped in, standard output read to "
      "its end\n(%d interleaved pairs, medians)\n",
      kConversions, kPairs);
  std::printf("%-40s %12s %16s\n", "Program", "Wall ms", "Output MB");
  std::printf("%-40s %12.1f %16.1f\n", "kryvon (transcript)", Median(kryvon_ms),
              static_cast<double>(transcript_bytes) / 1e6);
  std::printf("%-40s %12.1f\n", "GNU units", Median(units_ms));
  std::printf("Every result in the transcript (and every one from units): %s\n",
              checked ? "yes" : "NO");
  std::printf("Time of kryvon / time of GNU units: %.3f (target at most %.1f): %s\n", ratio,
              kRatioTarget, Verdict(ratio <= kRatioTarget && checked));
  std::printf("Peak memory of kryvon: %.1f MB (target below %.0f MB): %s\n", peak_mb,
              kMemoryTargetMb, Verdict(peak_mb < kMemoryTargetMb));
  return checked ? 0 : 1;
}

void StartUp(const char* kryvon) {
  // Standard input stays open and empty: the program shows its menu and waits.
  std::vector<double> first_page_ms, units_ms;
  for (int run = 0; run < 15; ++run) {
    bool page = false;
    const Outcome a = Run(
        {kryvon}, "", kNoPicture,
        [&page](std::string_view piece) { page = page || piece.find('\f') != piece.npos; },
        [&page](const Outcome&) { return page; });
    const Outcome b = Run({"units", "--quiet"}, "", {"LC_ALL=C"}, [](std::string_view) {});
    first_page_ms.push_back(a.first_output_ms);
    units_ms.push_back(b.wall_ms);
  }
  const double start = Median(first_page_ms);
  std::printf(
      "\nStart-up to the first transcript page, KRYVON_DISPLAY=none: %.2f ms (target under %.0f "
      "ms): %s\n",
      start, kStartTargetMs, Verdict(start < kStartTargetMs));
  std::printf("  for comparison, GNU units as a whole process: %.2f ms (medians of 15)\n",
              Median(units_ms));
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
      const Outcome outcome = Run({kryvon}, inputs.kryvon, kNoPicture, [](std::string_view) {});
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
  bool page = false;
  long wakes = -1;
  Run(
      {kryvon}, "", {"KRYVON_DISPLAY=window", "DISPLAY=" + server.display()},
      [&page](std::string_view piece) { page = page || piece.find('\f') != piece.npos; },
      [&](const Outcome& running) {
        if (!page) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the window settles
        const long before = VoluntarySwitches(running.pid);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        wakes = (VoluntarySwitches(running.pid) - before) / 2;
        return true;
      });
  std::printf("\nWindow idle wake-ups, menu waiting for a key: %ld per second (target none): %s\n",
              wakes, Verdict(wakes == 0));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s KRYVON_BINARY\n", argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const int status = SideBySide(argv[1]);
  StartUp(argv[1]);
  Scaling(argv[1]);
  WindowIdle(argv[1]);
  return status;
}
