// SPDX-License-Identifier: MIT
// The whole program as users run it, with what it shows read to the end.
//
// Side by side with GNU units and with the floor: the same conversions of BTU per hour to watts
// through a pipe into standard input, standard output a pipe that this program reads to its end
// and only counts, runs interleaved (kryvon, units, replay, kryvon, ...). The replay is the floor:
// a process that reads the same input to its end and writes the same transcript from a buffer
// made before it starts. Each figure is the median of the pairs' ratios, with their spread; every
// result of Kryvon's transcript is checked against the value the calculator's factor gives, in a
// run of its own. Then the start-up to the first transcript page, a scaling run, and the
// window's wake-ups while it waits.
// Usage: program_bench KRYVON_BINARY
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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

#include "tests/support/xvfb.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kConversions = 10'000;
constexpr int kPairs = 7;
constexpr double kUnitsRatioTarget = 0.25;
constexpr double kFloorRatioTarget = 2;
constexpr std::size_t kReplayWriteSize = 256 * 1024;  // as the transcript writes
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
// pipe read to the end; each piece read goes to `on_output`. `input_open` keeps standard input open
// (after the input) until `close_input` says so. The display is never a window unless
// `environment` asks for one.
// With `body`, the child is this process forked, which runs `body` instead of `argv`.
Outcome Run(const std::vector<const char*>& argv, const std::string& input,
            const std::vector<std::string>& environment,
            const std::function<void(std::string_view)>& on_output,
            const std::function<bool(const Outcome&)>& close_input = nullptr,
            const std::function<void()>& body = nullptr, bool sample_memory = false) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  // Spawned without a copy of this process, so that the child's peak memory is its own.
  std::vector<std::string> settings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view setting = *entry;
    const std::string_view name = setting.substr(0, setting.find('='));
    if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "KRYVON_SNAPSHOTS")
      settings.emplace_back(setting);
  }
  settings.insert(settings.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const char* arg : argv) args.push_back(const_cast<char*>(arg));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  const auto start = Clock::now();
  pid_t child = -1;
  if (body) {
    child = fork();
    if (child == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      body();
      _exit(0);
    }
  } else if (posix_spawnp(&child, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
    std::perror(args[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  Outcome outcome;
  outcome.pid = child;
  std::size_t sent = 0;
  int input_fd = in[1];
  std::vector<char> buffer(1 << 20);
  long peak_kb = 0;
  for (;;) {
    if (input_fd >= 0 && sent == input.size() && (!close_input || close_input(outcome))) {
      close(input_fd);
      input_fd = -1;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0},
                     {input_fd, static_cast<short>(sent < input.size() ? POLLOUT : 0), 0}};
    if (poll(fds, 2, close_input ? 10 : -1) < 0) continue;
    if (fds[1].revents & (POLLOUT | POLLERR)) {
      const ssize_t count = write(input_fd, input.data() + sent, input.size() - sent);
      if (count > 0) sent += static_cast<std::size_t>(count);
      if (count < 0 && errno != EAGAIN) sent = input.size();
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      // Each time output comes: the program runs (and has started its own image) until the end.
      if (sample_memory) peak_kb = std::max(peak_kb, PeakKilobytes(child));
      const ssize_t count = read(out[0], buffer.data(), buffer.size());
      if (count <= 0) break;
      if (outcome.first_output_ms < 0) outcome.first_output_ms = Ms(Clock::now() - start);
      on_output(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    }
  }
  close(out[0]);
  if (input_fd >= 0) close(input_fd);
  int status = 0;
  waitpid(child, &status, 0);
  outcome.wall_ms = Ms(Clock::now() - start);
  outcome.peak_mb = static_cast<double>(peak_kb) / 1024;
  outcome.exited_cleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

// The replay's body: the input read to its end, then the transcript written from its buffer.
void Replay(const std::string& transcript) {
  std::vector<char> discard(1 << 16);
  while (read(STDIN_FILENO, discard.data(), discard.size()) > 0) {
  }
  for (std::size_t at = 0; at < transcript.size();) {
    const ssize_t count = write(STDOUT_FILENO, transcript.data() + at,
                                std::min(kReplayWriteSize, transcript.size() - at));
    if (count <= 0) _exit(1);
    at += static_cast<std::size_t>(count);
  }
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
      {kryvon}, inputs.kryvon, environment,
      [&transcript](std::string_view piece) { transcript.append(piece); }, nullptr, nullptr, true);
  NumberScan kryvon_results("Watts = ");
  kryvon_results.Feed(transcript);
  NumberScan units_results("\t* ");
  const Outcome units_run = Run({"units", "--quiet"}, inputs.units, {"LC_ALL=C"},
                                [&](std::string_view piece) { units_results.Feed(piece); });
  if (!checked_run.exited_cleanly || !units_run.exited_cleanly) {
    std::fprintf(stderr, "a run failed: %s\n", !checked_run.exited_cleanly ? kryvon : "units");
    return 1;
  }
  const bool checked = ResultsRight(kryvon_results.numbers) &&
                       units_results.numbers.size() == static_cast<std::size_t>(kConversions);
  // Timed: every output only read to its end and counted, by this same loop for all three.
  std::vector<double> kryvon_ms, units_ms, replay_ms;
  bool same_size = true;
  for (int pair = 0; pair < kPairs; ++pair) {
    std::size_t bytes = 0;
    auto count = [&bytes](std::string_view piece) { bytes += piece.size(); };
    const Outcome a = Run({kryvon}, inputs.kryvon, environment, count);
    same_size = same_size && bytes == transcript.size();
    const Outcome b = Run({"units", "--quiet"}, inputs.units, {"LC_ALL=C"}, count);
    bytes = 0;
    const Outcome c =
        Run({}, inputs.kryvon, {}, count, nullptr, [&transcript] { Replay(transcript); });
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
      const Outcome outcome = Run(
          {kryvon}, inputs.kryvon, kNoPicture, [](std::string_view) {}, nullptr, nullptr, true);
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
  const int status = SideBySide(argv[1], "braille") | SideBySide(argv[1], "blank");
  StartUp(argv[1]);
  Scaling(argv[1]);
  WindowIdle(argv[1]);
  return status;
}
