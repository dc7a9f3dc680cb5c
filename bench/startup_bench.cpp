// SPDX-License-Identifier: MIT
// The program's fixed costs, each beside what it is held to: the start-up to the first transcript
// page against a static C program that writes a line, and the cost of one snapshot in a scripted
// run of 1,000 conversions with the pictures written to a folder in memory.
// Usage: startup_bench KRYVON_BINARY STATIC_LINE_BINARY
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStartPairs = 41;
constexpr double kStartRatioTarget = 2;
constexpr int kConversions = 1'000;
constexpr int kSnapshotPairs = 5;
constexpr double kSnapshotTargetUs = 80;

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

struct Timing {
  double until_ms = -1;  // when `until` first came on standard output
  double wall_ms = 0;    // to the end of the process
  bool exited_cleanly = false;
};

// Runs `program` with `input` piped into it and standard output a pipe read to its end. Standard
// input stays open until the output shows `until` (any byte when it is empty), so that a program
// that waits for keys has shown what it shows by then. No window: DISPLAY and WAYLAND_DISPLAY are
// left out of the environment, which `settings` extends.
Timing Run(const char* program, const std::string& input, std::string_view until,
           const std::vector<std::string>& settings) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view setting = *entry;
    const std::string_view name = setting.substr(0, setting.find('='));
    if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name.rfind("KRYVON_", 0) != 0)
      environment.emplace_back(setting);
  }
  environment.insert(environment.end(), settings.begin(), settings.end());
  std::vector<char*> envp;
  for (std::string& setting : environment) envp.push_back(setting.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  const auto start = Clock::now();
  pid_t child = -1;
  if (posix_spawn(&child, program, &actions, nullptr, argv, envp.data()) != 0) {
    std::perror(program);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  Timing timing;
  std::size_t sent = 0;
  int input_fd = in[1];
  std::string tail;  // enough of the output to find `until` across pieces
  std::vector<char> buffer(1 << 16);
  for (;;) {
    if (input_fd >= 0 && sent == input.size() && timing.until_ms >= 0) {
      close(input_fd);
      input_fd = -1;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0},
                     {input_fd, static_cast<short>(sent < input.size() ? POLLOUT : 0), 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents & (POLLOUT | POLLERR)) {
      const ssize_t count = write(input_fd, input.data() + sent, input.size() - sent);
      if (count > 0) sent += static_cast<std::size_t>(count);
      if (count < 0 && errno != EAGAIN) sent = input.size();
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t count = read(out[0], buffer.data(), buffer.size());
      if (count <= 0) break;
      if (timing.until_ms < 0) {
        tail.append(buffer.data(), static_cast<std::size_t>(count));
        if (tail.find(until) != std::string::npos) timing.until_ms = Ms(Clock::now() - start);
        if (tail.size() > until.size()) tail.erase(0, tail.size() - until.size());
      }
    }
  }
  close(out[0]);
  if (input_fd >= 0) close(input_fd);
  int status = 0;
  waitpid(child, &status, 0);
  timing.wall_ms = Ms(Clock::now() - start);
  timing.exited_cleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return timing;
}

// Interleaved pairs (kryvon, the static program, kryvon, ...), so that a busy moment of the machine
// weighs on both; the median of the pairs' ratios.
void StartUp(const char* kryvon, const char* static_line) {
  std::vector<double> kryvon_ms, line_ms, ratios;
  bool clean = true;
  for (int pair = 0; pair < kStartPairs; ++pair) {
    const Timing page = Run(kryvon, "", "\f\n", {"KRYVON_DISPLAY=none"});
    const Timing line = Run(static_line, "", "\n", {});
    clean = clean && page.exited_cleanly && line.exited_cleanly;
    kryvon_ms.push_back(page.until_ms);
    line_ms.push_back(line.until_ms);
    ratios.push_back(page.until_ms / line.until_ms);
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
    const Timing shots = Run(kryvon, input, "", {"KRYVON_SNAPSHOTS=" + folder});
    pictures = CountFiles(folder);
    const Timing plain = Run(kryvon, input, "", {});
    clean = clean && shots.exited_cleanly && plain.exited_cleanly;
    with.push_back(shots.wall_ms);
    without.push_back(plain.wall_ms);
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
