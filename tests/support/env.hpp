#pragma once
#include <map>
#include <optional>
#include <string>

namespace morvik::test {

// Changes environment variables for one scope and puts the old values back.
class EnvGuard {
 public:
  EnvGuard() = default;
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);
  void set_or_unset(const std::string& name, const char* value);
  // PATH, with SHELL a login shell that reads no profile: the search path is
  // then `path` alone, not widened by the folders the system's profile names.
  void set_search_path(const std::string& path);
  // SHELL alone that login shell: the search path stays the one set.
  void use_test_login_shell();

 private:
  void remember(const std::string& name);
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace morvik::test
