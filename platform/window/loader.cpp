// SPDX-License-Identifier: MIT
// Finds the window module, opens it only when nobody but root and the running user can have put
// it there, and checks that it comes from the program's own build before it opens the window.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "window_build.h"

namespace kryvon {
namespace {

using Open = WindowPresentation* (*)(std::string*, CellForm);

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
    failure = {"the window module " + path + " cannot be loaded: " + dlerror(), true};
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

}  // namespace

std::unique_ptr<WindowPresentation> OpenWindow(WindowFailure& failure, CellForm copy_form) {
  const std::string path = FindModule(failure);
  if (path.empty()) return nullptr;
  const Open open = LoadModule(path, failure);
  if (open == nullptr) return nullptr;
  return std::unique_ptr<WindowPresentation>(open(&failure.reason, copy_form));
}

}  // namespace kryvon
