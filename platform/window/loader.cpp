// SPDX-License-Identifier: MIT
// Finds the window module, opens it only when nobody but root and the running user can have put
// it there, checks that it comes from the program's own build, and opens the window on a thread of
// its own, waited for only so long.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/posix/signals.h"
#include "platform/window/window.h"
#include "window_build.h"

namespace kryvon {
namespace {

// The window's open: its reason when it fails, the form of its copies, and a flag it sets once
// the display has answered.
using Open = WindowPresentation* (*)(std::string*, CellForm, std::atomic<bool>*);

constexpr const char* kModuleName = "kryvon-window.so";

// The folder of the program as the kernel resolved it, without its last slash ("" for the root);
// `why` says why not when it cannot be known: no /proc, or a path longer than PATH_MAX.
bool ProgramFolder(std::string& folder, std::string& why) {
  std::array<char, PATH_MAX> program{};
  const ssize_t length = readlink("/proc/self/exe", program.data(), program.size());
  if (length < 0) {
    why = std::string("/proc/self/exe: ") + std::strerror(errno);
    return false;
  }
  if (static_cast<std::size_t>(length) >= program.size() || program[0] != '/') {
    why = "/proc/self/exe: the path is too long";
    return false;
  }
  folder.assign(program.data(), static_cast<std::size_t>(length));
  folder.resize(folder.find_last_of('/'));
  return true;
}

enum class Trust { Trusted, Missing, Refused };

struct Checked {
  Trust trust;
  std::string why;  // when refused
};

// Whether `path` (absolute, without "." or ".." parts) is a file that nobody but root and the
// running user can have written or put there: the file and every folder above it are owned by
// one of them and are no symbolic links; neither the file nor its own folder can be written by
// its group or by others; a folder further up may be, only with the sticky bit (its entries can
// then be renamed or removed only by their owners, who passed the same check).
Checked CheckModule(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR))
    return {Trust::Missing, ""};
  std::vector<std::string> chain{"/"};
  for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    chain.push_back(path.substr(0, at));
    if (at == std::string::npos) break;
  }
  const uid_t user = geteuid();
  for (std::size_t each = 0; each < chain.size(); ++each) {
    const std::string& part = chain[each];
    if (lstat(part.c_str(), &status) != 0)
      return {Trust::Refused, part + " cannot be looked at: " + std::strerror(errno)};
    const bool module = each + 1 == chain.size();
    const bool holder = each + 2 == chain.size();
    if (S_ISLNK(status.st_mode)) return {Trust::Refused, part + " is a symbolic link"};
    if (module ? !S_ISREG(status.st_mode) : !S_ISDIR(status.st_mode))
      return {Trust::Refused, part + (module ? " is not a regular file" : " is not a folder")};
    if (status.st_uid != 0 && status.st_uid != user) {
      return {Trust::Refused, part + " belongs to user " + std::to_string(status.st_uid) +
                                  ", neither root nor the user running the program"};
    }
    const bool others_write = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (others_write && (module || holder || (status.st_mode & S_ISVTX) == 0)) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
      return {Trust::Refused,
              part + " can be written by its group or by others (mode " + mode + ")"};
    }
  }
  return {Trust::Trusted, ""};
}

// The window module beside the program (a build), else in lib/kryvon beside the program's bin
// folder (an install); empty, with the reason, when neither can be taken.
std::string FindModule(WindowFailure& failure) {
  std::string folder, why;
  if (!ProgramFolder(folder, why)) {
    failure = {"no window module: the program's own folder is unknown (" + why + ")", true};
    return "";
  }
  const std::string beside = folder + "/" + kModuleName;
  const std::string installed = folder.substr(0, folder.rfind('/')) + "/lib/kryvon/" + kModuleName;
  for (const std::string& path : {beside, installed}) {
    const Checked checked = CheckModule(path);
    if (checked.trust == Trust::Trusted) return path;
    if (checked.trust == Trust::Refused) {
      failure = {"the window module " + path + " is refused: " + checked.why, true};
      return "";
    }
  }
  failure = {"no window module at " + beside + " or " + installed, true};
  return "";
}

// The module's entry, once the module is loaded and known to be of this build; null, with the
// reason, otherwise.
Open LoadModule(const std::string& path, WindowFailure& failure) {
  // Kept loaded to the end of the program: the window's code runs until then.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    // The loader's message names the file first; the reason says it already.
    std::string why = dlerror();
    if (why.rfind(path + ": ", 0) == 0) why.erase(0, path.size() + 2);
    failure = {"the window module " + path + " cannot be loaded: " + why, true};
    return nullptr;
  }
  const auto* build = static_cast<const char*>(dlsym(module, "KryvonWindowBuild"));
  if (build == nullptr ||
      std::strncmp(build, KRYVON_WINDOW_BUILD, sizeof KRYVON_WINDOW_BUILD) != 0) {
    dlclose(module);
    failure = {"the window module " + path + " comes from another build than the program", true};
    return nullptr;
  }
  auto open = reinterpret_cast<Open>(dlsym(module, "KryvonOpenWindow"));
  if (open == nullptr) {
    failure = {"the window module " + path + " has no entry: " + dlerror(), true};
    return nullptr;
  }
  return open;
}

// One open on its own thread, shared by the thread and the program that waits for it.
struct Opening {
  enum State { kRunning, kDone, kGivenUp };
  std::atomic<int> state{kRunning};
  std::atomic<bool> answered{false};  // the display answered: the rest is the machine's own pace
  int done[2] = {-1, -1};             // written once the open has returned and its result is here
  std::string error;
  WindowPresentation* window = nullptr;

  ~Opening() {
    for (int fd : done) {
      if (fd >= 0) close(fd);
    }
  }
};

// A window that opened after the program had stopped waiting for it: never used and never taken
// down (that would call into SDL while the program goes on or ends); held here so that a leak
// check still sees it.
WindowPresentation* window_given_up = nullptr;

void RunOpening(const std::shared_ptr<Opening>& opening, Open open, CellForm copy_form) {
  std::string error;
  WindowPresentation* window = open(&error, copy_form, &opening->answered);
  opening->error = std::move(error);
  opening->window = window;
  int running = Opening::kRunning;
  if (opening->state.compare_exchange_strong(running, Opening::kDone)) {
    const char byte = 0;
    [[maybe_unused]] auto written = write(opening->done[1], &byte, 1);
  } else {
    window_given_up = window;
  }
}

// The settings that name the display, as "DISPLAY=:0, WAYLAND_DISPLAY=wayland-0".
std::string DisplaySettings() {
  std::string named;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    named += (named.empty() ? "" : ", ") + std::string(name) + "=" + value;
  }
  return named;
}

// Runs `open` on a thread of its own, with every signal that is not a fault of its own blocked,
// so that the program's thread takes them. Waits until the window is open, kWindowPatience_s has
// passed, or a signal asks for a quit or a break; in the last two cases the thread is left to
// itself, and its result never touched.
std::unique_ptr<WindowPresentation> OpenOnItsOwnThread(Open open, CellForm copy_form,
                                                       WindowFailure& failure) {
  auto opening = std::make_shared<Opening>();
  if (pipe2(opening->done, O_CLOEXEC) != 0) {
    failure = {std::string("the window cannot be waited for: ") + std::strerror(errno), true};
    return nullptr;
  }
  sigset_t blocked, before;
  sigfillset(&blocked);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
    sigdelset(&blocked, fault);
  pthread_sigmask(SIG_BLOCK, &blocked, &before);
  try {
    std::thread(RunOpening, opening, open, copy_form).detach();
  } catch (const std::system_error& no_thread) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    failure = {
        std::string("the window cannot be opened: no thread for it (") + no_thread.what() + ")",
        true};
    return nullptr;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);

  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kWindowPatience_s);
  while (opening->state.load() != Opening::kDone) {
    const bool signalled = signals::RequestPending();
    // Once the display has answered, the window is waited for as long as the machine takes to
    // make it (an emulator, a loaded machine): only a signal ends that wait.
    const bool answered = opening->answered.load();
    const auto left =
        answered ? std::chrono::milliseconds::rep{-1}
                 : std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (signalled || (!answered && left <= 0)) {
      int running = Opening::kRunning;
      if (!opening->state.compare_exchange_strong(running, Opening::kGivenUp)) break;
      const std::string display = DisplaySettings();
      const std::string named = display.empty() ? "the window" : "the display " + display;
      if (signalled) {
        // Asked for: the quit or the break follows at once.
        failure = {"the wait for " + named + " was cut short by a signal", false};
      } else {
        failure = {named + " did not answer within " + std::to_string(kWindowPatience_s) + " s",
                   true};
      }
      return nullptr;
    }
    // Until the display answers, whether it has is looked at now and then. A request that wakes
    // the wait stays recorded for the key sources, which look at it before they wait.
    constexpr int kAnswerLook_ms = 50;
    const int wait_ms = answered ? -1 : static_cast<int>(std::min<long long>(left, kAnswerLook_ms));
    signals::WaitToRead(opening->done[0], wait_ms);
  }
  if (opening->window == nullptr) failure = {opening->error, false};
  return std::unique_ptr<WindowPresentation>(opening->window);
}

}  // namespace

std::unique_ptr<WindowPresentation> OpenWindow(WindowFailure& failure, CellForm copy_form) {
  const std::string path = FindModule(failure);
  if (path.empty()) return nullptr;
  const Open open = LoadModule(path, failure);
  if (open == nullptr) return nullptr;
  // SDL takes the window's class from these when it starts, on the window's thread: set here,
  // before that thread is, as no thread may change the environment while another runs.
  setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", kWindowClass, 0);
  return OpenOnItsOwnThread(open, copy_form, failure);
}

}  // namespace kryvon
