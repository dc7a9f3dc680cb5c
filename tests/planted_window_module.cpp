// SPDX-License-Identifier: MIT
// A window module put where the program might take it: its code leaves a mark wherever it runs.
// Loading it appends "loaded" to the file that KRYVON_PLANTED_MARKER names, and its entry, if
// called, "entered". It claims a build that is not the program's.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Mark(const char* what) {
  const char* marker = std::getenv("KRYVON_PLANTED_MARKER");
  if (marker == nullptr) return;
  const int fd = open(marker, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] auto written = write(fd, what, std::strlen(what));
  close(fd);
}

__attribute__((constructor)) void OnLoad() {
  Mark("loaded\n");
}

}  // namespace

extern "C" const char KryvonWindowBuild[] = "a planted build";

extern "C" void* KryvonOpenWindow(std::string* error, int) {
  Mark("entered\n");
  *error = "the planted module opens no window";
  return nullptr;
}
