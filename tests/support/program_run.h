// SPDX-License-Identifier: MIT
// Runs the built program as a user would: standard input piped or a terminal, standard output as a
// test needs it, no picture unless asked for, snapshots in a fresh folder; and reads the
// snapshots back, found by what they show.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/picture.h"
#include "tests/support/command_output.h"
#include "tests/support/terminal_bytes.h"

namespace kryvon::testing {

// A fresh folder under /tmp, removed with everything in it when the last owner goes.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Null: /dev/null, as a desktop launcher leaves it.
enum class Input { Pipe, Terminal, Null, Closed };
// Socket: as a desktop session's log; File: a regular file, output_file() after the end; Stalled:
// a pipe that nobody reads.
enum class Output { Pipe, Terminal, Closed, BrokenPipe, Full, Socket, File, Stalled };

struct LaunchOptions {
  int columns = 80, rows = 25;  // of the pseudo-terminal, when there is one
  // Run by /bin/sh -c instead of the program itself, with the program's settings and its path in
  // KRYVON: "\"$KRYVON\" | tee log".
  std::string shell_command;
  std::vector<std::pair<int, rlim_t>> limits;  // setrlimit(resource, value) in the child
  std::vector<int> ignored_signals;            // ignored when the program starts, as nohup does
  bool error_closed = false;                   // standard error closed as well
  // Runs before the start with the snapshot folder's path (which does not exist yet).
  std::function<void(const std::string& snapshots)> prepare;
  // Another program than the built one, found on the PATH ("units") or by its path, with the same
  // settings.
  std::string program;
  // Takes each piece of standard output as it comes, instead of output_text().
  std::function<void(std::string_view piece)> on_output;
};

// The program running with standard input kept open (a pipe, or a pseudo-terminal that may be
// standard output too), KRYVON_DISPLAY=none unless `environment` (NAME=VALUE settings) says
// otherwise, `arguments` its command line, its snapshots in a folder of its own. Killed and
// cleaned up on destruction.
class Launch {
 public:
  Launch(Input input, Output output, std::vector<std::string> environment = {},
         std::vector<std::string> arguments = {}, LaunchOptions options = {});
  ~Launch();
  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;

  // Writes all of `bytes` to standard input, reading the output meanwhile; false when the program
  // no longer reads it. Into a terminal only once the program reads it raw or waits for its first
  // entry: before, the terminal would cook the keys.
  bool Type(std::string_view bytes);
  // A key wait discards the keys typed during its short pause: types `key` until one ends the
  // program; false when none did.
  bool TypeUntilExit(std::string_view key);
  void CloseInput();  // a pipe: the input ends
  // Sends a signal once what the program wrote so far has been read.
  void Signal(int number);

  // Waits until the program has written `count` snapshots, or has ended.
  bool WaitForSnapshots(std::size_t count);
  // Waits until the output (the pipe, the socket or the terminal's screen side) holds `text`.
  bool WaitForOutput(std::string_view text);
  // Waits for the end, reading what the program writes all the while; false when it does not end
  // within `patience_ms`.
  bool WaitForExit(int patience_ms = 20000);
  // Waits until a snapshot shows `text` at (row, column), or the program has ended.
  bool WaitForText(int row, int column, std::string_view text);
  // Reads what the program writes for `duration_ms`.
  void Watch(int duration_ms);

  // How the program ended: its exit status, or nothing when a signal ended it.
  std::optional<int> exit_status() const;
  int term_signal() const;  // the signal that ended it, or 0
  pid_t pid() const { return pid_; }
  // The moment just before the process was made, for timing it.
  std::chrono::steady_clock::time_point started() const { return started_; }
  const std::string& output_text() const { return output_text_; }
  std::string output_after_signal() const { return output_text_.substr(signalled_at_); }
  const std::string& error_text() const { return error_text_; }
  int terminal() const { return terminal_; }  // the pseudo-terminal's master side, or -1
  const termios& initial_settings() const { return initial_settings_; }
  std::vector<std::string> Snapshots() const;  // the PNG files in order
  // The folder of the snapshots, for keeping them after the launch is gone.
  std::shared_ptr<const TemporaryFolder> folder() const { return folder_; }
  std::string output_file() const { return folder_->path() + "/output"; }
  std::string snapshots() const { return folder_->path() + "/snapshots"; }
  // `stty -a` on the program's terminal: now, and as it was before the start.
  std::string TerminalSettings() const;
  const std::string& settings_before() const { return settings_before_; }

 private:
  bool Exited();
  // Reads what is there on the output and the error output; true when something came. Returns
  // as well once `writable` (a descriptor, or -1) can take bytes.
  bool Pump(int timeout_ms, int writable = -1);

  std::shared_ptr<const TemporaryFolder> folder_ = std::make_shared<TemporaryFolder>();
  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point started_;
  int process_ = -1;  // a pidfd, readable once the program has ended, until that was seen
  int terminal_ = -1;
  termios initial_settings_{};
  std::string terminal_name_;
  std::string settings_before_;
  int input_ = -1, output_ = -1, error_ = -1;
  int stalled_ = -1;  // the unread end of a stalled output
  std::function<void(std::string_view)> on_output_;
  std::string output_text_, error_text_;
  std::size_t signalled_at_ = 0;
  bool exited_ = false;
  int status_ = 0;
};

// The whole of a file, byte for byte; empty when it cannot be read.
std::string ReadFile(const std::string& path);

struct ProgramRun {
  int exit_status = -1;  // -1 when it did not exit by itself
  std::string standard_output;
  std::string standard_error;
  std::vector<std::string> snapshots;             // the PNG files in order
  std::shared_ptr<const TemporaryFolder> folder;  // holds the snapshots
};

// Pipes `input` into the program, standard output a pipe, and waits for its end; `environment`
// adds NAME=VALUE settings, `arguments` its command line.
ProgramRun RunProgram(const std::string& input, const std::vector<std::string>& environment = {},
                      const std::vector<std::string>& arguments = {});

struct Picture {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Picture LoadPng(const std::string& path);

// The picture as attributes, for reading text: the background colour is attribute 0 and every
// other colour the attribute that shows it in the default palette (15 for white, 14 for yellow...).
Page PageOf(const Picture& picture, Rgb background = EgaColour(1));

// A run's snapshots read back as pages, searched in order by the text they show.
class Snapshots {
 public:
  explicit Snapshots(const std::vector<std::string>& files);

  // The next snapshot, after the one found last, whose row `row` shows `text` from `column` on.
  // When none does, the test fails and a blank page stands in.
  const Page& Next(int row, int column, std::string_view text);
  // The picture the program left last.
  const Page& Last() const;
  // The file of the snapshot found last.
  const std::string& file() const;

 private:
  std::vector<std::string> files_;
  std::vector<Page> pages_;
  std::size_t next_ = 0;
  std::optional<std::size_t> found_;
};

}  // namespace kryvon::testing
