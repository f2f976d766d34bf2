#include "desktop/cli/app_loader.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/base/idioma.hpp"

namespace morvik::cli {
namespace {

// The graphical toolkit costs a headless process about 120 ms and 48 MB, and
// agents start one on every hook event, so only the desktop start links it.
constexpr const char* kDesktopLibrary = "libmorvik-desktop.so";
constexpr const char* kEntrySymbol = "morvik_app_run";

[[noreturn]] void fail_start(const char* detail) {
  std::fprintf(stderr, "%s: %s\n", tr("erro ao iniciar o Morvik", "couldn’t start Morvik"), detail);
  std::exit(101);
}

}  // namespace

void app_run(int argc, char** argv) {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) fail_start(error.message().c_str());
  const auto library = exe.parent_path() / kDesktopLibrary;
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) fail_start(dlerror());
  using Entry = int (*)(int, char**);
  auto entry = reinterpret_cast<Entry>(dlsym(handle, kEntrySymbol));
  if (entry == nullptr) fail_start(dlerror());
  std::exit(entry(argc, argv));
}

}  // namespace morvik::cli
