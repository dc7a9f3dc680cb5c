#include "platform/posix/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace kryvon::signals {
namespace {

std::atomic<bool> break_requested{false};
std::atomic<bool> termination_requested{false};
int wake_pipe[2] = {-1, -1};

void Wake() {
  if (wake_pipe[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] auto written = write(wake_pipe[1], &byte, 1);
  }
}

extern "C" void OnSignal(int number) {
  if (number == SIGINT) {
    break_requested = true;
  } else {
    termination_requested = true;
  }
  Wake();
}

}  // namespace

void Install() {
  if (wake_pipe[0] < 0 && pipe(wake_pipe) == 0) {
    for (int fd : wake_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
  // A closed standard output must not kill the program before it restores the display.
  std::signal(SIGPIPE, SIG_IGN);
}

bool TakeBreak() {
  return break_requested.exchange(false);
}
bool TerminationRequested() {
  return termination_requested.load();
}
int WakeFd() {
  return wake_pipe[0];
}

void DrainWake() {
  char buffer[64];
  while (wake_pipe[0] >= 0 && read(wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

}  // namespace kryvon::signals
