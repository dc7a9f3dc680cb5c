// SPDX-License-Identifier: MIT
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "console/screen.h"
#include "tests/support/fault.h"
#include "tests/support/screen_reader.h"

namespace kryvon::testing {
namespace {

// Starts a program with its standard streams on pipes, a pseudo-terminal or files, and follows it
// until it ends. Pump is the one place that reads its output; the waits loop over their condition
// with Pump as their pause, so the program is not held up by a full pipe while a test waits.
// Exited reaps the process and keeps its status, which exit_status and term_signal report. The PNG
// files it leaves pass through LoadPng and PageOf into pages of attributes, which Snapshots
// searches in order.
constexpr auto kPatience = std::chrono::seconds(20);

}  // namespace

TemporaryFolder::TemporaryFolder() {
  char folder_template[] = "/tmp/kryvon-run-XXXXXX";
  // mkdtemp writes the final name into the array itself, so the template must be writable and
  // path_ is set only afterwards.
  if (mkdtemp(folder_template) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = folder_template;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // The overload with an error code reports a failed removal there instead of throwing out of the
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

// Opens what the chosen input and output need, then forks; the child moves its ends onto
// descriptors 0 to 2 and execs, while the parent keeps the others. Descriptors not needed stay -1,
// which the later steps skip. One pseudo-terminal serves both directions.
Launch::Launch(Input input, Output output, std::vector<std::string> environment,
               std::vector<std::string> arguments, LaunchOptions options) {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, slave = -1;
  if (input == Input::Terminal || output == Output::Terminal) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    if (openpty(&terminal_, &slave, nullptr, nullptr, &size) != 0)
      throw std::runtime_error("openpty");
    // Both records are taken before the fork, so they show the terminal as the program finds it.
    tcgetattr(terminal_, &initial_settings_);
    terminal_name_ = ttyname(slave);
    settings_before_ = TerminalSettings();
  }
  if (input == Input::Pipe && pipe(in) != 0) throw std::runtime_error("pipe");
  if (options.prepare) options.prepare(snapshots());
  if ((output == Output::Pipe || output == Output::BrokenPipe || output == Output::Stalled) &&
      pipe(out) != 0)
    throw std::runtime_error("pipe");
  if (output == Output::Socket && socketpair(AF_UNIX, SOCK_STREAM, 0, out) != 0)
    throw std::runtime_error("socketpair");
  if (pipe(err) != 0) throw std::runtime_error("pipe");
  const std::string output_path = output_file();
  // These are pointers into options.program and arguments, not copies, so both must stay unchanged
  // until the exec. The null pointer ends the list.
  std::vector<char*> command_line{
      const_cast<char*>(options.program.empty() ? "kryvon" : options.program.c_str())};
  for (std::string& argument : arguments) command_line.push_back(argument.data());
  command_line.push_back(nullptr);

  started_ = std::chrono::steady_clock::now();
  pid_ = fork();
  if (pid_ == 0) {
    // Has the kernel kill the child when the thread that forked it ends, so an aborted test does
    // not leave the program behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (slave >= 0) {
      // Only a session leader without a terminal can take one as its controlling terminal, so
      // setsid has to precede the ioctl.
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
    }
    switch (input) {
      case Input::Terminal:
        dup2(slave, STDIN_FILENO);
        break;
      case Input::Pipe:
        dup2(in[0], STDIN_FILENO);
        break;
      case Input::Null:
        dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
        break;
      case Input::Closed:
        close(STDIN_FILENO);
        break;
    }
    switch (output) {
      case Output::Terminal:
        dup2(slave, STDOUT_FILENO);
        break;
      case Output::Pipe:
      case Output::BrokenPipe:
      case Output::Socket:
      case Output::Stalled:
        dup2(out[1], STDOUT_FILENO);
        break;
      case Output::File:
        dup2(open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
        break;
      case Output::Closed:
        close(STDOUT_FILENO);
        break;
      case Output::Full:
        dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
        break;
    }
    if (options.error_closed) {
      close(STDERR_FILENO);
    } else {
      dup2(err[1], STDERR_FILENO);
    }
    // Must follow the dup2 calls, which still need these descriptors. Otherwise the child would
    // keep the writing end of its own input pipe and never see the input end.
    closefrom(STDERR_FILENO + 1);
    // An ignored signal stays ignored across exec, and the parent ignores SIGPIPE after its first
    // launch. The default comes back before the test's own list, which may name SIGPIPE again.
    signal(SIGPIPE, SIG_DFL);
    for (int number : options.ignored_signals) signal(number, SIG_IGN);
    setenv("KRYVON_DISPLAY", "none", 1);
    setenv("KRYVON_SNAPSHOTS", snapshots().c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("KRYVON", KRYVON_BINARY, 1);
    // Applied after the defaults, so a test's KRYVON_DISPLAY replaces "none". putenv keeps the
    // pointer it is given, hence the copy.
    for (const std::string& setting : environment) putenv(strdup(setting.c_str()));
    // Set after the redirections, so that a low limit on open files or file size bears on the exec
    // and the program, not on this setup.
    for (const auto& [resource, value] : options.limits) {
      const rlimit limit{value, value};
      setrlimit(resource, &limit);
    }
    if (!options.shell_command.empty()) {
      execl("/bin/sh", "sh", "-c", options.shell_command.c_str(), static_cast<char*>(nullptr));
    } else if (!options.program.empty()) {
      execvp(options.program.c_str(), command_line.data());
    } else {
      execv(KRYVON_BINARY, command_line.data());
    }
    // Reached only when exec failed; 127 is also the shell's status for a command not found. _exit
    // leaves out the exit handlers and buffered output copied from the parent.
    _exit(127);
  }
  // While the parent held a writing end itself, reading the output or error pipe would never reach
  // the end of file.
  for (int fd : {in[0], out[1], err[1], slave}) {
    if (fd >= 0) close(fd);
  }
  // Wakes a wait for the end as soon as it comes; without it (an old kernel) the waits poll. The
  // system call itself: a cross toolchain's <sys/pidfd.h> may declare it without C linkage.
  process_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  input_ = input == Input::Terminal ? terminal_ : in[1];
  output_ = output == Output::Terminal ? terminal_ : out[0];
  if (output == Output::BrokenPipe) {
    close(output_);  // the reader is gone before the program writes anything
    output_ = -1;
  } else if (output == Output::Stalled) {
    stalled_ = output_;  // open, never read
    // poll passes over negative descriptors, so Pump needs no special case for a stalled or broken
    // output.
    output_ = -1;
  }
  error_ = err[0];
  // Typing into a full pipe waits for room while it reads the output (Type).
  if (input == Input::Pipe) fcntl(input_, F_SETFL, O_NONBLOCK);
  on_output_ = std::move(options.on_output);
  // Writing to a program that no longer reads then fails with EPIPE, and Type returns false,
  // instead of the signal ending the test process.
  signal(SIGPIPE, SIG_IGN);
}

Launch::~Launch() {
  // Once reaped, the id may belong to another process, so it must not be signalled any more.
  if (!exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // Input and output may both be the terminal's descriptor; it is left out there and closed once,
  // as terminal_.
  for (int fd : {input_ == terminal_ ? -1 : input_, output_ == terminal_ ? -1 : output_, error_,
                 stalled_, terminal_, process_}) {
    if (fd >= 0) close(fd);
  }
}

bool Launch::Type(std::string_view bytes) {
  // Once the first entry waits, the terminal is as raw as it will be (keys may come from a window).
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  termios now{};
  while (input_ == terminal_ && tcgetattr(terminal_, &now) == 0 && (now.c_lflag & ICANON) &&
         Snapshots().empty() && !Exited() && std::chrono::steady_clock::now() < deadline) {
    Pump(10);
  }
  while (!bytes.empty()) {
    const ssize_t written = write(input_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // The pipe is full: the program may wait to write its own output before it reads on.
    if (written < 0 && errno == EAGAIN) {
      // Returns when the pipe has room, when output came, or after 100 ms. Reading here breaks the
      // deadlock of two sides each waiting for the other to read.
      Pump(100, input_);
      continue;
    }
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool Launch::TypeUntilExit(std::string_view key) {
  // At 300 ms a try this gives up after about 12 seconds.
  for (int tries = 0; tries < 40; ++tries) {
    Type(key);
    if (WaitForExit(300)) return true;
  }
  return false;
}

void Launch::CloseInput() {
  if (input_ >= 0 && input_ != terminal_) close(input_);
  if (input_ != terminal_) input_ = -1;
}

void Launch::Signal(int number) {
  // Reads until 50 ms pass without output, so that output_after_signal starts behind what was
  // written before the signal.
  while (Pump(50)) {
  }
  signalled_at_ = output_text_.size();
  if (kill(pid_, number) != 0) Fault("cannot send signal " + std::to_string(number));
}

bool Launch::WaitForSnapshots(std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (Snapshots().size() < count) {
    if (std::chrono::steady_clock::now() > deadline || Exited()) return false;
    Pump(20);
  }
  return true;
}

bool Launch::WaitForOutput(std::string_view text) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (output_text_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Bytes can still lie in the pipe after the program ended, so its end counts only once a Pump
    // brought nothing.
    if (!Pump(20) && Exited()) return output_text_.find(text) != std::string::npos;
  }
  return true;
}

bool Launch::WaitForExit(int patience_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
  while (!Exited()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Pump(20);
  }
  // Collects what was still buffered when the program ended; without it the output could lack its
  // last part.
  while (Pump(0)) {
  }
  return true;
}

bool Launch::WaitForText(int row, int column, std::string_view text) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::size_t looked_at = 0;
  for (;;) {
    const std::vector<std::string> files = Snapshots();
    // looked_at lasts across the rounds, so each picture is decoded once. This relies on new files
    // sorting behind the earlier ones.
    for (; looked_at < files.size(); ++looked_at) {
      const Page page = PageOf(LoadPng(files[looked_at]));
      if (ReadText(page, row, column, static_cast<int>(text.size())) == text) return true;
    }
    if (std::chrono::steady_clock::now() > deadline || Exited()) return false;
    Pump(20);
  }
}

void Launch::Watch(int duration_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(duration_ms);
  while (std::chrono::steady_clock::now() < deadline) Pump(10);
}

int Launch::term_signal() const {
  // Also 0 as long as no wait has seen the end, since exited_ is set only in Exited.
  return exited_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  try {
    return std::string(std::istreambuf_iterator<char>(file), {});
  } catch (const std::ios_base::failure&) {
    return "";  // a file of /proc whose process ended while it was read
  }
}

std::string Launch::TerminalSettings() const {
  return CommandOutput("stty -a -F " + terminal_name_ + " 2>&1");
}

std::optional<int> Launch::exit_status() const {
  if (!exited_ || !WIFEXITED(status_)) return std::nullopt;
  return WEXITSTATUS(status_);
}

std::vector<std::string> Launch::Snapshots() const {
  std::vector<std::string> files;
  std::error_code error;
  // With the error code a folder that does not exist yet gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(snapshots(), error)) {
    // Not the temporary file of a picture being written.
    if (entry.path().filename().string()[0] != '.') files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool Launch::Exited() {
  // A child can be reaped only once; exited_ keeps later calls from asking again, and status_
  // holds the answer.
  if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
  return exited_;
}

bool Launch::Pump(int timeout_ms, int writable) {
  pollfd fds[4] = {
      {output_, POLLIN, 0}, {error_, POLLIN, 0}, {writable, POLLOUT, 0}, {process_, POLLIN, 0}};
  if (poll(fds, 4, timeout_ms) <= 0) return false;
  if (fds[3].revents != 0) {
    // A pidfd stays readable after the end, so if it were kept every later poll would return at
    // once and the waits would spin.
    close(process_);  // it has ended once: from now on the waits look at Exited()
    process_ = -1;
  }
  bool got = false;
  for (int i = 0; i < 2; ++i) {
    // A hang-up must be read as well: only the read that returns nothing shows the end, and it
    // comes after the remaining bytes.
    if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buffer[65536];
    // One read per stream and call: 150000 waiting bytes take at least three calls, which is why
    // callers loop.
    const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
    if (count > 0) {
      const std::string_view piece(buffer, static_cast<std::size_t>(count));
      // With a callback output_text_ stays empty, so WaitForOutput has nothing to search.
      if (i == 0 && on_output_) {
        on_output_(piece);
      } else {
        (i == 0 ? output_text_ : error_text_).append(piece);
      }
      got = true;
    } else if (i == 0 && fds[i].fd != terminal_) {
      close(output_);
      output_ = -1;
    } else if (i == 1) {
      close(error_);
      error_ = -1;
    } else {
      output_ = -1;  // the terminal's other side is closed; keep it for its settings
    }
  }
  return got;
}

ProgramRun RunProgram(const std::string& input, const std::vector<std::string>& environment,
                      const std::vector<std::string>& arguments) {
  Launch launch(Input::Pipe, Output::Pipe, environment, arguments);
  launch.Type(input);  // a program that ends early reads no more: that is for the test to see
  launch.CloseInput();
  ProgramRun run;
  // After a timeout exit_status stays -1, and the destructor of launch kills the program.
  if (launch.WaitForExit()) run.exit_status = launch.exit_status().value_or(-1);
  run.standard_output = launch.output_text();
  run.standard_error = launch.error_text();
  run.snapshots = launch.Snapshots();
  // Sharing the folder keeps the files in snapshots on disk after launch is gone.
  run.folder = launch.folder();
  return run;
}

Picture LoadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture picture;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    throw std::runtime_error("cannot read " + path);
  // The format has to be set between the two libpng calls. Pixels are decoded straight into the
  // vector, so Rgb must be exactly three bytes: red, green, blue.
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
    throw std::runtime_error("cannot decode " + path);
  }
  return picture;
}

// The picture must be at least as large as the screen, since At checks no bounds.
Page PageOf(const Picture& picture, Rgb background) {
  Page page{};
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const Rgb colour = picture.At(x, y);
      std::uint8_t attribute = 0;
      if (!(colour == background)) {
        // Counting down lets the lowest attribute win where several show the same colour. A colour
        // that none shows stays 0, like the background.
        for (int a = 15; a > 0; --a) {
          if (EgaColour(kDefaultPalette[a]) == colour) attribute = static_cast<std::uint8_t>(a);
        }
      }
      page[static_cast<std::size_t>(y) * kScreenWidth + x] = attribute;
    }
  }
  return page;
}

Snapshots::Snapshots(const std::vector<std::string>& files) : files_(files) {
  for (const std::string& file : files_) pages_.push_back(PageOf(LoadPng(file)));
}

const Page& Snapshots::Next(int row, int column, std::string_view text) {
  const int length = static_cast<int>(text.size());
  // A search that fails leaves next_ and found_ alone, so the next one starts at the same place
  // and file() still names the earlier match.
  for (std::size_t index = next_; index < pages_.size(); ++index) {
    if (ReadText(pages_[index], row, column, length) == text) {
      found_ = index;
      next_ = index + 1;
      return pages_[index];
    }
  }
  Fault("no snapshot from number " + std::to_string(next_ + 1) + " on of " +
        std::to_string(pages_.size()) + " shows \"" + std::string(text) + "\" at row " +
        std::to_string(row) + ", column " + std::to_string(column));
  static const Page kBlank{};
  return kBlank;
}

const Page& Snapshots::Last() const {
  static const Page kBlank{};
  if (pages_.empty()) Fault("no snapshot at all");
  return pages_.empty() ? kBlank : pages_.back();
}

const std::string& Snapshots::file() const {
  static const std::string kNone;
  return found_ ? files_[*found_] : kNone;
}

}  // namespace kryvon::testing
