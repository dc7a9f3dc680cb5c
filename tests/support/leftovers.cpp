// SPDX-License-Identifier: MIT
#include "tests/support/leftovers.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/fault.h"
#include "tests/support/program_run.h"

namespace kryvon::testing {
namespace {

// Finds processes that outlive a test's server. A snapshot of /proc gives each process its parent;
// following those links down from this process yields its descendants, and the running ones whose
// environment holds the setting count as left. ExpectNoneLeft repeats that look until nothing is
// left or its patience runs out, then faults and kills the rest. AdoptOrphans has to come before a
// process is orphaned, or its parent link may no longer lead here.
struct ProcessInfo {
  pid_t parent = 0;
  bool running = false;  // not a zombie waiting to be reaped
};

// Every process there is, by id: its parent and whether it still runs.
std::map<pid_t, ProcessInfo> Processes() {
  std::map<pid_t, ProcessInfo> processes;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return processes;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    // atoi gives 0 for names that are no number, such as "self", so only process directories pass.
    if (pid <= 0) continue;
    // "pid (command) state parent ...": the command may hold blanks and parentheses.
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t after_command = stat.rfind(')');
    // In "7 (a) b) S 1" the last parenthesis counts: the state stands two characters after it and
    // the parent four. An empty stat, from a process that ended after readdir named it, is dropped
    // here too.
    if (after_command == std::string::npos || after_command + 4 > stat.size()) continue;
    ProcessInfo info;
    const char state = stat[after_command + 2];
    info.running = state != 'Z' && state != 'X';
    info.parent = static_cast<pid_t>(std::atoi(stat.c_str() + after_command + 4));
    processes[pid] = info;
  }
  closedir(proc);
  return processes;
}

bool HoldsSetting(pid_t pid, const std::string& setting) {
  const std::string environment = ReadFile("/proc/" + std::to_string(pid) + "/environ");
  for (std::size_t start = 0; start < environment.size();) {
    const std::size_t end = std::min(environment.find('\0', start), environment.size());
    const std::string_view entry(environment.data() + start, end - start);
    // For TMUX=/tmp/s the entry TMUX=/tmp/s,12,0 matches, but TMUX=/tmp/s2 does not.
    if (entry == setting || (entry.substr(0, setting.size()) == setting &&
                             entry.size() > setting.size() && entry[setting.size()] == ',')) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// The running descendants of this process that hold `setting`, and `server` if it runs.
std::vector<pid_t> Left(const std::string& setting, pid_t server) {
  const std::map<pid_t, ProcessInfo> processes = Processes();
  std::set<pid_t> descendants{getpid()};
  // The map is ordered by id and a child's id can be lower than its parent's, so one pass may miss
  // it; passes repeat until one adds nobody.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, info] : processes) {
      if (descendants.count(info.parent) != 0 && descendants.insert(pid).second) grew = true;
    }
  }
  std::vector<pid_t> left;
  for (const pid_t pid : descendants) {
    const auto found = processes.find(pid);
    if (pid == getpid() || found == processes.end() || !found->second.running) continue;
    if (pid == server || HoldsSetting(pid, setting)) left.push_back(pid);
  }
  // Only a server outside the descendants is looked up here; one among them was handled above and
  // would be listed twice.
  if (server > 0 && descendants.count(server) == 0) {
    const auto found = processes.find(server);
    if (found != processes.end() && found->second.running) left.push_back(server);
  }
  return left;
}

std::string CommandLine(pid_t pid) {
  std::string command = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  for (char& c : command) c = c == '\0' ? ' ' : c;
  return command;
}

}  // namespace

void AdoptOrphans() {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
}

void ExpectNoneLeft(const std::string& setting, pid_t server, int patience_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(patience_ms);
  std::vector<pid_t> left = Left(setting, server);
  while (!left.empty() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    left = Left(setting, server);
  }
  for (const pid_t pid : left) {
    Fault("process " + std::to_string(pid) + " (" + CommandLine(pid) + ") still runs " +
          std::to_string(patience_ms) + " ms after its server (" + setting + ") ended");
    // Comes after the message, because the command line can no longer be read once the process is
    // gone.
    kill(pid, SIGKILL);
  }
}

}  // namespace kryvon::testing
