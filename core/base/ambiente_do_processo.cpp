/*
 * Guards the process environment with one reader-writer lock: lookups and listings share it, a
 * change holds it alone. Values are copied into strings before the lock is released, because a
 * later change may invalidate the pointers that getenv and environ give.
 */
#include "core/base/ambiente_do_processo.hpp"

#include <cstdlib>
#include <mutex>
#include <shared_mutex>

extern char** environ;

namespace morvik {
namespace {

std::shared_mutex& environment_lock() {
  static std::shared_mutex lock;
  return lock;
}

}  // namespace

std::optional<std::string> variavel_do_processo(std::string_view nome) {
  const std::string key(nome);
  std::shared_lock lock(environment_lock());
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void definir_variavel_do_processo(const std::string& nome, const std::optional<std::string>& valor) {
  std::unique_lock lock(environment_lock());
  // An empty string still sets the variable, to an empty value; only nullopt removes it.
  if (valor) {
    setenv(nome.c_str(), valor->c_str(), 1);
  } else {
    unsetenv(nome.c_str());
  }
}

std::vector<std::string> ambiente_do_processo() {
  std::shared_lock lock(environment_lock());
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

}  // namespace morvik
