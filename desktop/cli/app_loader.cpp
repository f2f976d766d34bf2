#include "desktop/cli/app_loader.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <string>

#include "core/base/erro.hpp"
#include "core/base/idioma.hpp"

namespace morvik::cli {
namespace {

// The graphical toolkit costs a headless process about 120 ms and 48 MB, and
// agents start one on every hook event, so only the desktop start links it.
constexpr const char* kDesktopLibrary = "libmorvik-desktop.so";
constexpr const char* kEntrySymbol = "morvik_app_run";

using Entry = int (*)(int, char**);

// The entry of the library beside the executable, or why it cannot be had.
Resultado<Entry> load_entry() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return falha(error.message());
  const auto library = exe.parent_path() / kDesktopLibrary;
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return falha(dlerror());
  auto entry = reinterpret_cast<Entry>(dlsym(handle, kEntrySymbol));
  if (entry == nullptr) return falha(dlerror());
  return entry;
}

void report_start_failure(const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", tr("erro ao iniciar o Morvik", "couldn’t start Morvik"), detail.c_str());
}

}  // namespace

void app_run(int argc, char** argv) {
  const auto entry = load_entry();
  if (!entry) {
    report_start_failure(entry.error().texto);
    std::exit(101);
  }
  std::exit((*entry)(argc, argv));
}

int check_desktop_start() {
  const auto entry = load_entry();
  if (entry) return 0;
  report_start_failure(entry.error().texto);
  return 101;
}

}  // namespace morvik::cli
