/*
 * Each change first saves the variable's present value, and the destructor puts the saved values
 * back, with an empty optional standing for a variable that was unset.
 */
#include "tests/support/env.hpp"

#include "core/base/ambiente_do_processo.hpp"

namespace morvik::test {

EnvGuard::~EnvGuard() {
  for (const auto& [name, value] : saved_) {
    definir_variavel_do_processo(name, value);
  }
}

void EnvGuard::remember(const std::string& name) {
  // Only the first value is kept: after X is set to "1" and then "2", the destructor must restore
  // what X held before "1".
  if (saved_.contains(name)) return;
  saved_[name] = variavel_do_processo(name);
}

void EnvGuard::set(const std::string& name, const std::string& value) {
  remember(name);
  definir_variavel_do_processo(name, value);
}

void EnvGuard::unset(const std::string& name) {
  remember(name);
  definir_variavel_do_processo(name, std::nullopt);
}

void EnvGuard::set_or_unset(const std::string& name, const char* value) {
  if (value) {
    set(name, value);
  } else {
    unset(name);
  }
}

void EnvGuard::set_search_path(const std::string& path) {
  set("PATH", path);
  use_test_login_shell();
}

void EnvGuard::use_test_login_shell() { set("SHELL", MORVIK_SOURCE_DIR "/tests/fakes/login-shell/shell"); }

}  // namespace morvik::test
