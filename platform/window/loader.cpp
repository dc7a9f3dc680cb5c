// SPDX-License-Identifier: MIT
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <string>

#include "platform/window/window.h"

namespace kryvon {
namespace {

// Where the module is: beside the program (a build), or in lib/kryvon beside its bin folder.
std::array<std::string, 2> ModulePaths() {
  std::array<char, PATH_MAX> program{};
  const ssize_t length = readlink("/proc/self/exe", program.data(), program.size() - 1);
  std::string folder = length > 0 ? std::string(program.data(), static_cast<std::size_t>(length))
                                  : std::string("./kryvon");
  folder.resize(folder.find_last_of('/') + 1);
  return {folder + "kryvon-window.so", folder + "../lib/kryvon/kryvon-window.so"};
}

}  // namespace

std::unique_ptr<WindowPresentation> OpenWindow(std::string& error, CellForm copy_form) {
  using Open = WindowPresentation* (*)(std::string*, CellForm);
  std::string why;
  for (const std::string& path : ModulePaths()) {
    // Kept loaded to the end of the program: the window's code runs until then.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      if (why.empty()) why = dlerror();
      continue;
    }
    auto open = reinterpret_cast<Open>(dlsym(module, "KryvonOpenWindow"));
    if (open == nullptr) {
      error = std::string("the window module has no entry: ") + dlerror();
      return nullptr;
    }
    return std::unique_ptr<WindowPresentation>(open(&error, copy_form));
  }
  error = "no window module (" + why + ")";
  return nullptr;
}

}  // namespace kryvon
