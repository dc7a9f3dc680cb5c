/*
 * Clears the terminal or rings its bell by writing control bytes straight to a descriptor.
 */
#include "platform/startup_terminal.h"

#include <unistd.h>

#include <string_view>

namespace kryvon {
namespace {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written <= 0) return;
    // A write may take fewer bytes than asked; the next turn sends the rest.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void StartupTerminal::ShowTextDisplay() {
  // Attributes are reset first, since many terminals erase with the current background.
  WriteAll(fd_, "\x1b[0m\x1b[H\x1b[2J");
}

void StartupTerminal::Bell() {
  if (ring_bell_) WriteAll(fd_, "\a");
}

}  // namespace kryvon
