// SPDX-License-Identifier: MIT
// The window tried in a hostile setting: a display that takes the connection and never answers
// properly, window modules put where the program might take them, and modules that are missing,
// broken or of another build. Each case starts the built program, or a copy of it laid out as the
// case needs, and checks that it goes on or ends promptly, says why, and never runs code that
// anybody but root and the user could have put there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/required_tool.h"
#include "tests/support/tmux.h"
#include "tests/support/wait.h"

namespace kryvon {
namespace {

namespace fs = std::filesystem;
using testing::Input;
using testing::Launch;
using testing::LaunchOptions;
using testing::Output;
using testing::ReadFile;
using testing::TemporaryFolder;

// Choice 3 with 100, the continue prompt, then choice 10 and the key of the closing screen.
constexpr std::string_view kSession = "3\r100\r\r10\r\r";
constexpr std::string_view kResult = "Converted to HP is 2.357 Horsepower";

enum class Server { SilentX11Unix, SilentX11Tcp, GarbageX11Tcp, SilentWayland };

void PrintTo(Server server, std::ostream* os) {
  *os << static_cast<int>(server);
}

// A display server that takes connections and never gives a proper answer: nothing at all, or
// bytes that are no reply. X11 on a local display number (a socket in the abstract namespace,
// where the X11 library looks first, so that nothing is left on the disk) or on TCP at
// 127.0.0.1:6000+n; Wayland on a socket in a runtime folder of its own.
class BrokenDisplay {
 public:
  explicit BrokenDisplay(Server server) : server_(server) {
    if (server == Server::SilentWayland) {
      const std::string path = runtime_.path() + "/silent-0";
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path, path.data(), path.size());
      Listen(AF_UNIX, &address, sizeof address);
      named_ = "WAYLAND_DISPLAY=silent-0";
      environment_ = {named_, "XDG_RUNTIME_DIR=" + runtime_.path()};
      return;
    }
    for (int number = 4300; number < 4400 && listener_ < 0; ++number) {
      if (server == Server::SilentX11Unix) {
        // Not a display number that a real server has.
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        struct stat status {};
        if (stat(path.c_str(), &status) == 0) continue;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, path.data(), path.size());
        Listen(AF_UNIX, &address, offsetof(sockaddr_un, sun_path) + 1 + path.size());
        named_ = "DISPLAY=:" + std::to_string(number);
      } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Listen(AF_INET, &address, sizeof address);
        named_ = "DISPLAY=127.0.0.1:" + std::to_string(number);
      }
    }
    environment_ = {named_};
  }

  ~BrokenDisplay() {
    for (int fd : connections_) close(fd);
    if (listener_ >= 0) close(listener_);
  }

  BrokenDisplay(const BrokenDisplay&) = delete;
  BrokenDisplay& operator=(const BrokenDisplay&) = delete;

  // The setting that names the display, as the program's messages quote it.
  const std::string& named() const { return named_; }
  // The settings that lead the program to it.
  const std::vector<std::string>& environment() const { return environment_; }

  // Takes the program's connection and, for a server of garbage, answers it with bytes that are
  // no reply; false when no connection came.
  bool TakeConnection() {
    pollfd listening{listener_, POLLIN, 0};
    if (listener_ < 0 || poll(&listening, 1, 20000) != 1) return false;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return false;
    connections_.push_back(connection);
    if (server_ == Server::GarbageX11Tcp) {
      const std::string garbage(64, '\xa5');
      return write(connection, garbage.data(), garbage.size()) ==
             static_cast<ssize_t>(garbage.size());
    }
    return true;
  }

 private:
  void Listen(int family, const void* address, std::size_t length) {
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (bind(fd, static_cast<const sockaddr*>(address), static_cast<socklen_t>(length)) == 0 &&
        listen(fd, 8) == 0) {
      listener_ = fd;
    } else {
      close(fd);
    }
  }

  Server server_;
  TemporaryFolder runtime_;  // the Wayland runtime folder
  int listener_ = -1;
  std::vector<int> connections_;
  std::string named_;
  std::vector<std::string> environment_;
};

std::vector<std::string> Settings(const BrokenDisplay& display, std::vector<std::string> settings) {
  settings.insert(settings.end(), display.environment().begin(), display.environment().end());
  return settings;
}

std::string ServerName(const ::testing::TestParamInfo<Server>& tested) {
  switch (tested.param) {
    case Server::SilentX11Unix:
      return "SilentX11UnixSocket";
    case Server::SilentX11Tcp:
      return "SilentX11Tcp";
    case Server::GarbageX11Tcp:
      return "GarbageX11Tcp";
    case Server::SilentWayland:
      return "SilentWayland";
  }
  return "";
}

class BrokenDisplayStart : public ::testing::TestWithParam<Server> {};

// From a terminal: once the display has had its few seconds, the program goes on in the terminal,
// says why there is no window, and runs a whole session.
TEST_P(BrokenDisplayStart, GoesOnInTheTerminalAndSaysWhy) {
  BrokenDisplay display(GetParam());
  ASSERT_FALSE(display.named().empty()) << "no free display number";
  Launch run(Input::Terminal, Output::Terminal,
             Settings(display, {"KRYVON_DISPLAY=", "TERM=xterm-256color"}));
  ASSERT_TRUE(display.TakeConnection()) << "the program never connected: " << run.error_text();
  ASSERT_TRUE(run.WaitForOutput("OPTIONS MENU")) << "still waiting: " << run.error_text();
  run.Type(kSession);
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_EQ(run.exit_status(), std::optional<int>(0)) << run.error_text();
  EXPECT_NE(run.output_text().find(kResult), std::string::npos);
  EXPECT_EQ(run.error_text(), "kryvon: no window (the display " + display.named() +
                                  " did not answer within 5 s); running in the terminal\n");
}

// With the window asked for and piped keys, the program refuses to run, promptly and with the
// reason.
TEST_P(BrokenDisplayStart, ARequestedWindowIsRefusedWithTheReason) {
  BrokenDisplay display(GetParam());
  ASSERT_FALSE(display.named().empty()) << "no free display number";
  Launch run(Input::Pipe, Output::Pipe, Settings(display, {"KRYVON_DISPLAY=window"}));
  run.Type(kSession);
  ASSERT_TRUE(display.TakeConnection()) << "the program never connected: " << run.error_text();
  ASSERT_TRUE(run.WaitForExit()) << "still waiting: " << run.error_text();
  EXPECT_EQ(run.exit_status(), std::optional<int>(2));
  EXPECT_EQ(run.error_text(), "kryvon: cannot open a window (KRYVON_DISPLAY=window): the display " +
                                  display.named() + " did not answer within 5 s\n");
}

INSTANTIATE_TEST_SUITE_P(Attack, BrokenDisplayStart,
                         ::testing::Values(Server::SilentX11Unix, Server::SilentX11Tcp,
                                           Server::GarbageX11Tcp, Server::SilentWayland),
                         ServerName);

struct SignalCase {
  const char* name;
  int number;
  bool typed;   // Ctrl-C typed on the terminal rather than a signal sent
  bool breaks;  // a break: it waits for a key, then ends; the others end at once
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

class SignalDuringTheWait : public ::testing::TestWithParam<SignalCase> {};

// A signal while the display keeps the program waiting ends the wait at once: a request to end
// ends the program, a break breaks it as during an entry, and no patience runs out.
TEST_P(SignalDuringTheWait, EndsTheProgram) {
  const SignalCase& c = GetParam();
  BrokenDisplay display(Server::SilentX11Unix);
  ASSERT_FALSE(display.named().empty()) << "no free display number";
  Launch run(Input::Terminal, Output::Terminal,
             Settings(display, {"KRYVON_DISPLAY=", "TERM=xterm-256color"}));
  ASSERT_TRUE(display.TakeConnection()) << "the program never connected: " << run.error_text();
  if (c.typed) {
    ASSERT_EQ(write(run.terminal(), "\x03", 1), 1);
  } else {
    run.Signal(c.number);
  }
  if (c.breaks) {
    ASSERT_TRUE(run.WaitForOutput("Hit any key to return to system")) << run.error_text();
    run.TypeUntilExit("x");
  }
  ASSERT_TRUE(run.WaitForExit()) << "still running after the signal";
  EXPECT_EQ(run.exit_status(), std::optional<int>(0)) << "signal " << run.term_signal();
  EXPECT_EQ(run.error_text(), "") << "the wait was not cut short";
  EXPECT_EQ(run.TerminalSettings(), run.settings_before());
}

INSTANTIATE_TEST_SUITE_P(Attack, SignalDuringTheWait,
                         ::testing::Values(SignalCase{"Sigterm", SIGTERM, false, false},
                                           SignalCase{"Sighup", SIGHUP, false, false},
                                           SignalCase{"Sigquit", SIGQUIT, false, false},
                                           SignalCase{"Sigint", SIGINT, false, true},
                                           SignalCase{"CtrlC", SIGINT, true, true}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Folders and files of a test's own, with the modes it gives them.
void MakeFolder(const std::string& path, fs::perms mode = fs::perms(0755)) {
  fs::create_directories(path);
  fs::permissions(path, mode);
}

void CopyFile(const std::string& from, const std::string& to, fs::perms mode) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, mode);
}

void CopyProgram(const std::string& to) {
  CopyFile(KRYVON_BINARY, to, fs::perms(0755));
}

void PlantModule(const std::string& to, fs::perms mode = fs::perms(0644)) {
  CopyFile(KRYVON_PLANTED_MODULE, to, mode);
}

// A copy of the program in `folder` with the planted module at `module` (beside the program
// unless named); the shell command that starts the copy.
std::string PlantBesideProgram(const std::string& folder, std::string module = "",
                               fs::perms module_mode = fs::perms(0644)) {
  CopyProgram(folder + "/kryvon");
  PlantModule(module.empty() ? folder + "/kryvon-window.so" : module, module_mode);
  return "exec " + folder + "/kryvon";
}

// Runs `command` through the shell in the test; whether it succeeded.
bool Succeeds(const std::string& command) {
  return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

// A chain of folders from `base` whose whole path is longer than PATH_MAX, made and taken down
// one level at a time (no path to any of them can be handed to the system whole).
class DeepFolder {
 public:
  explicit DeepFolder(const std::string& base) {
    int fd = open(base.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    for (int level = 0; level < kLevels && fd >= 0; ++level) {
      levels_.push_back(fd);
      mkdirat(fd, kName.c_str(), 0755);
      fd = openat(fd, kName.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
      cd_ += " && cd -P " + kName;
    }
    if (fd >= 0) levels_.push_back(fd);
  }

  ~DeepFolder() {
    for (const std::string& name : files_) unlinkat(levels_.back(), name.c_str(), 0);
    for (std::size_t level = levels_.size() - 1; level > 0; --level) {
      close(levels_[level]);
      unlinkat(levels_[level - 1], kName.c_str(), AT_REMOVEDIR);
    }
    if (!levels_.empty()) close(levels_.front());
  }

  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;

  // Copies `from` into the deepest folder as `name`.
  bool Copy(const std::string& from, const std::string& name, mode_t mode) {
    files_.push_back(name);
    const std::string bytes = ReadFile(from);
    const int fd =
        openat(levels_.back(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    const bool whole = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return whole && fchmodat(levels_.back(), name.c_str(), mode, 0) == 0;
  }

  // Shell words that go from `base` down to the deepest folder.
  const std::string& cd() const { return cd_; }

 private:
  static constexpr int kLevels = 22;
  inline static const std::string kName = std::string(200, 'd');
  std::vector<int> levels_;
  std::vector<std::string> files_;
  std::string cd_ = "true";
};

enum class Plant {
  StickyFolder,          // a copy of the program in a folder like /tmp, the module beside it
  WritablePrefix,        // bin and lib/kryvon under a folder that anyone can write
  GroupWritableFolder,   // a build made under umask 002
  WritableModule,        // the module file itself writable by anyone
  LinkedModule,          // the module a symbolic link to a file elsewhere
  FolderOfAnotherOwner,  // the module's folder belongs to another user (made as root only)
  NoProc,                // no /proc: the program's own path cannot be read; the module in the
                         // current folder
  LongPath,              // the program under a path longer than PATH_MAX; the module in the
                         // current folder
};

struct PlantCase {
  const char* name;
  Plant plant;
  const char* reason;  // what the message says after "there is no window (", "@" for the folder
};

void PrintTo(const PlantCase& c, std::ostream* os) {
  *os << c.name;
}

std::string WithFolder(std::string text, const std::string& folder) {
  for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at + folder.size()))
    text.replace(at, 1, folder);
  return text;
}

class PlantedModule : public ::testing::TestWithParam<PlantCase> {};

// Started as a desktop launcher starts it, the program never loads a module that anybody but root
// and the user could have put there: the module's code never runs, and the program says which
// module it refused and why.
TEST_P(PlantedModule, NeverRuns) {
#ifdef KRYVON_EMULATED
  GTEST_SKIP() << "the program is started through qemu-user's wrapper: a copy of it elsewhere "
                  "would still be the program of the build folder";
#endif
  const PlantCase& c = GetParam();
  const TemporaryFolder marks;
  const std::string marker = marks.path() + "/marker";
  const TemporaryFolder folder;
  const std::string& at = folder.path();
  std::optional<DeepFolder> deep;
  LaunchOptions options;
  switch (c.plant) {
    case Plant::StickyFolder:
      MakeFolder(at + "/shared", fs::perms(01777));
      options.shell_command = PlantBesideProgram(at + "/shared");
      break;
    case Plant::WritablePrefix:
      MakeFolder(at + "/prefix", fs::perms(0777));
      MakeFolder(at + "/prefix/bin");
      MakeFolder(at + "/prefix/lib/kryvon");
      options.shell_command =
          PlantBesideProgram(at + "/prefix/bin", at + "/prefix/lib/kryvon/kryvon-window.so");
      break;
    case Plant::GroupWritableFolder:
      MakeFolder(at + "/build", fs::perms(0775));
      options.shell_command = PlantBesideProgram(at + "/build");
      break;
    case Plant::WritableModule:
      MakeFolder(at + "/bin");
      options.shell_command = PlantBesideProgram(at + "/bin", "", fs::perms(0666));
      break;
    case Plant::LinkedModule:
      MakeFolder(at + "/bin");
      MakeFolder(at + "/elsewhere", fs::perms(0777));
      options.shell_command = PlantBesideProgram(at + "/bin", at + "/elsewhere/planted.so");
      fs::create_symlink(at + "/elsewhere/planted.so", at + "/bin/kryvon-window.so");
      break;
    case Plant::FolderOfAnotherOwner:
      if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
      MakeFolder(at + "/bin");
      options.shell_command = PlantBesideProgram(at + "/bin");
      ASSERT_EQ(chown((at + "/bin").c_str(), 65534, 65534), 0);
      break;
    case Plant::NoProc:
#ifdef KRYVON_SANITIZED
      GTEST_SKIP() << "the sanitizers' runtime cannot start without /proc";
#endif
      // A mount namespace of its own, with an empty /proc.
      if (!Succeeds("unshare --mount --map-root-user true"))
        GTEST_SKIP() << "no mount namespace can be made here (unshare --mount --map-root-user)";
      MakeFolder(at + "/here");
      PlantBesideProgram(at + "/here");
      options.shell_command = "cd " + at +
                              "/here && exec unshare --mount --map-root-user sh -c "
                              "'mount -t tmpfs none /proc && exec ./kryvon'";
      break;
    case Plant::LongPath:
      deep.emplace(at);
      ASSERT_TRUE(deep->Copy(KRYVON_BINARY, "kryvon", 0755));
      ASSERT_TRUE(deep->Copy(KRYVON_PLANTED_MODULE, "kryvon-window.so", 0644));
      options.shell_command = "cd " + at + " && " + deep->cd() + " && exec ./kryvon";
      break;
  }
  Launch run(Input::Null, Output::Socket, {"KRYVON_DISPLAY=", "KRYVON_PLANTED_MARKER=" + marker},
             {}, options);
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_FALSE(fs::exists(marker)) << "the planted module ran: " << ReadFile(marker);
  EXPECT_EQ(run.exit_status(), std::optional<int>(2)) << run.error_text();
  // The program's one line (a sanitizer's runtime may add its own on a path it cannot read).
  EXPECT_NE(run.error_text().find("kryvon: no keys to read: standard input is a device that is "
                                  "not a terminal and there is no window (" +
                                  WithFolder(c.reason, at) + ")\n"),
            std::string::npos)
      << run.error_text();
}

INSTANTIATE_TEST_SUITE_P(
    Attack, PlantedModule,
    ::testing::Values(
        PlantCase{"InAStickyFolder", Plant::StickyFolder,
                  "the window module @/shared/kryvon-window.so is refused: @/shared can be "
                  "written by its group or by others (mode 1777)"},
        PlantCase{"UnderAWritablePrefix", Plant::WritablePrefix,
                  "the window module @/prefix/lib/kryvon/kryvon-window.so is refused: @/prefix "
                  "can be written by its group or by others (mode 0777)"},
        PlantCase{"InAGroupWritableFolder", Plant::GroupWritableFolder,
                  "the window module @/build/kryvon-window.so is refused: @/build can be written "
                  "by its group or by others (mode 0775)"},
        PlantCase{"WritableByAnyone", Plant::WritableModule,
                  "the window module @/bin/kryvon-window.so is refused: @/bin/kryvon-window.so "
                  "can be written by its group or by others (mode 0666)"},
        PlantCase{"BehindASymbolicLink", Plant::LinkedModule,
                  "the window module @/bin/kryvon-window.so is refused: @/bin/kryvon-window.so "
                  "is a symbolic link"},
        PlantCase{"InAFolderOfAnotherUser", Plant::FolderOfAnotherOwner,
                  "the window module @/bin/kryvon-window.so is refused: @/bin belongs to user "
                  "65534, neither root nor the user running the program"},
        PlantCase{"InTheCurrentFolderWithoutProc", Plant::NoProc,
                  "no window module: the program's own folder is unknown (/proc/self/exe: No "
                  "such file or directory)"},
        PlantCase{"InTheCurrentFolderUnderALongPath", Plant::LongPath,
                  "no window module: the program's own folder is unknown (/proc/self/exe: File "
                  "name too long)"}),
    [](const auto& tested) { return std::string(tested.param.name); });

enum class Fault { Missing, Corrupt, OtherBuild };

struct FaultCase {
  const char* name;
  Fault fault;
  const char* reason;  // why there is no window, "@" for the folder
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class ModuleFault : public ::testing::TestWithParam<FaultCase> {};

// A copy of the program installed as a prefix holds it (bin/kryvon, lib/kryvon/), with its module
// missing, broken or of another build: started as a desktop launcher starts it, the program
// refuses to run for want of keys and names the module; started from a terminal, it goes on there
// and still names it.
TEST_P(ModuleFault, IsNamedWhateverTheProgramDoesNext) {
#ifdef KRYVON_EMULATED
  GTEST_SKIP() << "the program is started through qemu-user's wrapper: a copy of it elsewhere "
                  "would still be the program of the build folder";
#endif
  const FaultCase& c = GetParam();
  const TemporaryFolder marks;
  const std::string marker = marks.path() + "/marker";
  const TemporaryFolder folder;
  const std::string& at = folder.path();
  MakeFolder(at + "/bin");
  MakeFolder(at + "/lib/kryvon");
  CopyProgram(at + "/bin/kryvon");
  const std::string module = at + "/lib/kryvon/kryvon-window.so";
  if (c.fault == Fault::Corrupt) std::ofstream(module) << "no module\n";
  if (c.fault == Fault::OtherBuild) PlantModule(module);
  const std::string reason = WithFolder(c.reason, at);
  LaunchOptions options;
  options.shell_command = "exec " + at + "/bin/kryvon";
  const std::vector<std::string> settings = {"KRYVON_DISPLAY=", "TERM=xterm-256color",
                                             "KRYVON_PLANTED_MARKER=" + marker};
  {
    SCOPED_TRACE("a desktop launcher");
    Launch run(Input::Null, Output::Socket, settings, {}, options);
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(run.exit_status(), std::optional<int>(2)) << run.error_text();
    EXPECT_EQ(run.error_text().rfind(
                  "kryvon: no keys to read: standard input is a device that is not a terminal "
                  "and there is no window (" +
                      reason,
                  0),
              0u)
        << run.error_text();
  }
  {
    SCOPED_TRACE("a terminal");
    Launch run(Input::Terminal, Output::Terminal, settings, {}, options);
    ASSERT_TRUE(run.WaitForOutput("OPTIONS MENU")) << run.error_text();
    run.Type(kSession);
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(run.exit_status(), std::optional<int>(0)) << run.error_text();
    EXPECT_NE(run.output_text().find(kResult), std::string::npos);
    EXPECT_EQ(run.error_text().rfind("kryvon: no window (" + reason, 0), 0u) << run.error_text();
    EXPECT_NE(run.error_text().find("); running in the terminal\n"), std::string::npos)
        << run.error_text();
  }
  // A module of another build is loaded (it sits where only the user could have put it), but its
  // entry is never called.
  EXPECT_EQ(ReadFile(marker), c.fault == Fault::OtherBuild ? "loaded\nloaded\n" : "");
}

// On a terminal that shows standard error too, the picture draws over the notice given at the
// start: it is said again once the program has given the terminal back.
TEST(ModuleFaultNotice, IsSaidAgainWhereThePictureCoveredIt) {
#ifdef KRYVON_EMULATED
  GTEST_SKIP() << "the program is started through qemu-user's wrapper: a copy of it elsewhere "
                  "would still be the program of the build folder";
#endif
  KRYVON_REQUIRE_TOOL(testing::ToolInstalled("tmux"),
                      "tmux is not installed (Debian package tmux)");
  const TemporaryFolder folder;
  const std::string& at = folder.path();
  MakeFolder(at + "/bin");
  CopyProgram(at + "/bin/kryvon");  // its module missing
  testing::TmuxServer tmux("kryvonnotice");
  // The pane stays once the program has ended, showing what it left.
  tmux.Run(
      "new-session -d -x 80 -y 25 -s main \"env KRYVON_DISPLAY= KRYVON_SNAPSHOTS= "
      "TERM=xterm-256color " +
      at + "/bin/kryvon; sleep 60\"");
  auto pane = [&tmux] { return tmux.Run("capture-pane -p -t main"); };
  ASSERT_TRUE(testing::WaitUntil(10'000, 50, [&] {
    return pane().find("OPTIONS MENU") != std::string::npos;
  })) << pane();
  tmux.Run("send-keys -t main 10 Enter");
  ASSERT_TRUE(testing::WaitUntil(10'000, 50, [&] {
    return pane().find("Thanks for using") != std::string::npos;
  })) << pane();
  tmux.Run("send-keys -t main Enter");
  const std::string notice = "kryvon: no window (no window module at " + at + "/bin/kryvon-wi";
  EXPECT_TRUE(testing::WaitUntil(10'000, 50, [&] {
    const std::string shown = pane();
    return shown.rfind(notice, 0) == 0 && shown.find("KRYVON CALCULATOR") == std::string::npos;
  })) << pane();
}

INSTANTIATE_TEST_SUITE_P(
    Start, ModuleFault,
    ::testing::Values(
        FaultCase{"Missing", Fault::Missing,
                  "no window module at @/bin/kryvon-window.so or "
                  "@/lib/kryvon/kryvon-window.so)"},
        FaultCase{"Corrupt", Fault::Corrupt,
                  "the window module @/lib/kryvon/kryvon-window.so cannot be loaded: file too "
                  "short)"},
        FaultCase{"OfAnotherBuild", Fault::OtherBuild,
                  "the window module @/lib/kryvon/kryvon-window.so comes from another build than "
                  "the program)"}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace kryvon
