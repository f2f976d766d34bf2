#include "tests/support/env.hpp"

#include <cstdlib>

namespace morvik::test {

EnvGuard::~EnvGuard() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

void EnvGuard::remember(const std::string& name) {
  if (saved_.contains(name)) return;
  const char* old = std::getenv(name.c_str());
  saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
}

void EnvGuard::set(const std::string& name, const std::string& value) {
  remember(name);
  setenv(name.c_str(), value.c_str(), 1);
}

void EnvGuard::unset(const std::string& name) {
  remember(name);
  unsetenv(name.c_str());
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
