// SPDX-License-Identifier: MIT
// The whole program side by side with GNU units: the same 10,000 conversions of BTU per hour to
// watts, read from standard input, with standard output going to /dev/null. Prints the best wall
// time of a few runs of each, the CPU time, the peak memory and the ratio of the times.
// Usage: program_bench KRYVON_BINARY
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kConversions = 10'000;
constexpr int kRuns = 5;
constexpr double kMemoryTargetMb = 16;
constexpr double kRatioTarget = 0.5;

struct Outcome {
  double wall_ms = 0;
  double cpu_ms = 0;
  double peak_mb = 0;
  bool ok = false;  // exit status 0, and the whole input read
};

std::string WriteInput(const std::string& text) {
  char path[] = "/tmp/kryvon-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::perror("kryvon bench input");
    std::exit(1);
  }
  close(fd);
  return path;
}

// Runs `argv` once with standard input from `input` (a file, read to its end by a correct run),
// standard output to /dev/null and the extra environment settings.
Outcome RunOnce(const std::vector<const char*>& argv, const std::string& input,
                const std::vector<const char*>& environment) {
  const int in = open(input.c_str(), O_RDONLY);
  struct stat input_stat {};
  fstat(in, &input_stat);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(in, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("KRYVON_SNAPSHOTS");
    for (const char* setting : environment) putenv(const_cast<char*>(setting));
    std::vector<char*> args;
    for (const char* arg : argv) args.push_back(const_cast<char*>(arg));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const auto wall = std::chrono::steady_clock::now() - start;
  const off_t read_to = lseek(in, 0, SEEK_CUR);  // the child shared this open file
  close(in);

  Outcome outcome;
  outcome.wall_ms = std::chrono::duration<double, std::milli>(wall).count();
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  outcome.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
  outcome.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024;  // kilobytes on Linux
  outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && read_to == input_stat.st_size;
  return outcome;
}

Outcome Best(const std::vector<const char*>& argv, const std::string& input,
             const std::vector<const char*>& environment) {
  Outcome best;
  for (int run = 0; run < kRuns; ++run) {
    const Outcome outcome = RunOnce(argv, input, environment);
    if (!outcome.ok) return outcome;
    if (run == 0 || outcome.wall_ms < best.wall_ms) best = outcome;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s KRYVON_BINARY\n", argv[0]);
    return 2;
  }
  // The same values for both: menu choice 1, the value, Enter at the continue prompt; then choice
  // 10 and Enter at the closing prompt. GNU units reads "You have" and "You want" lines.
  std::string kryvon_input, units_input;
  for (int i = 0; i < kConversions; ++i) {
    char value[32];
    std::snprintf(value, sizeof value, "%g", 100 + 0.75 * i);
    kryvon_input += std::string("1\r") + value + "\r\r";
    units_input += std::string(value) + " btu/hr\nwatts\n";
  }
  kryvon_input += "10\r\r";
  const std::string kryvon_file = WriteInput(kryvon_input);
  const std::string units_file = WriteInput(units_input);

  const Outcome kryvon = Best({argv[1]}, kryvon_file, {"KRYVON_DISPLAY=none"});
  const Outcome units = Best({"units"}, units_file, {});
  std::remove(kryvon_file.c_str());
  std::remove(units_file.c_str());
  if (!kryvon.ok || !units.ok) {
    std::fprintf(stderr, "a run failed or stopped before the end of its input: %s\n",
                 !kryvon.ok ? argv[1] : "units");
    return 1;
  }

  const double ratio = kryvon.wall_ms / units.wall_ms;
  std::printf(
      "\nThe whole program: %d conversions of BTU/hr to watts from standard input (best of %d "
      "runs)\n",
      kConversions, kRuns);
  std::printf("%-34s %12s %12s %14s\n", "Program", "Wall ms", "CPU ms", "Peak memory MB");
  std::printf("%-34s %12.1f %12.1f %14.1f\n", "kryvon, KRYVON_DISPLAY=none", kryvon.wall_ms,
              kryvon.cpu_ms, kryvon.peak_mb);
  std::printf("%-34s %12.1f %12.1f %14.1f\n", "GNU units", units.wall_ms, units.cpu_ms,
              units.peak_mb);
  std::printf("Time of kryvon / time of GNU units: %.3f (target below %.1f): %s\n", ratio,
              kRatioTarget, ratio < kRatioTarget ? "met" : "MISSED");
  std::printf("Peak memory of kryvon: %.1f MB (target below %.0f MB): %s\n", kryvon.peak_mb,
              kMemoryTargetMb, kryvon.peak_mb < kMemoryTargetMb ? "met" : "MISSED");
  return 0;
}
