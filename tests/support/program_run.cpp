// SPDX-License-Identifier: MIT
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "console/screen.h"

namespace kryvon::testing {
namespace {

constexpr auto kTimeLimit = std::chrono::seconds(30);

void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

ProgramRun RunProgram(const std::string& input, const std::vector<std::string>& environment,
                      const std::vector<std::string>& arguments) {
  char folder_template[] = "/tmp/kryvon-run-XXXXXX";
  const std::string folder = mkdtemp(folder_template);
  const std::string snapshots = folder + "/snapshots";

  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe");
  std::vector<char*> command_line{const_cast<char*>("kryvon")};
  for (const std::string& argument : arguments) command_line.push_back(strdup(argument.c_str()));
  command_line.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    setenv("KRYVON_DISPLAY", "none", 1);
    setenv("KRYVON_SNAPSHOTS", snapshots.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const std::string& setting : environment) putenv(strdup(setting.c_str()));
    execv(KRYVON_BINARY, command_line.data());
    _exit(127);
  }
  for (std::size_t i = 1; i + 1 < command_line.size(); ++i) std::free(command_line[i]);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  SetNonBlocking(in[1]);
  signal(SIGPIPE, SIG_IGN);

  ProgramRun run;
  std::size_t sent = 0;
  bool input_open = true;
  if (input.empty()) {
    close(in[1]);
    input_open = false;
  }
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  int open_outputs = 2;
  while (open_outputs > 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[3] = {
        {out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {input_open ? in[1] : -1, POLLOUT, 0}};
    poll(fds, 3, 100);
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[65536];
      const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        (i == 0 ? run.standard_output : run.standard_error)
            .append(buffer, static_cast<std::size_t>(count));
      } else {
        close(fds[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
        --open_outputs;
      }
    }
    if (input_open && (fds[2].revents & (POLLOUT | POLLERR))) {
      const ssize_t count = write(in[1], input.data() + sent, input.size() - sent);
      if (count > 0) sent += static_cast<std::size_t>(count);
      if (count < 0 || sent == input.size()) {
        close(in[1]);
        input_open = false;
      }
    }
  }
  if (input_open) close(in[1]);
  int status = 0;
  if (open_outputs > 0) kill(child, SIGKILL);
  waitpid(child, &status, 0);
  for (int fd : {out[0], err[0]}) {
    if (fd >= 0) close(fd);
  }
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);

  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(snapshots, error)) {
    run.snapshots.push_back(entry.path().string());
  }
  std::sort(run.snapshots.begin(), run.snapshots.end());
  return run;
}

Picture LoadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture picture;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    throw std::runtime_error("cannot read " + path);
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
    throw std::runtime_error("cannot decode " + path);
  }
  return picture;
}

Page PageOf(const Picture& picture, Rgb background) {
  Page page{};
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const Rgb colour = picture.At(x, y);
      std::uint8_t attribute = 0;
      if (!(colour == background)) {
        for (int a = 15; a > 0; --a) {
          if (EgaColour(kDefaultPalette[a]) == colour) attribute = static_cast<std::uint8_t>(a);
        }
      }
      page[static_cast<std::size_t>(y) * kScreenWidth + x] = attribute;
    }
  }
  return page;
}

}  // namespace kryvon::testing
