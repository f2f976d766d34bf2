#pragma once
#include "core/plataforma/caminho_do_login.hpp"

namespace morvik::test {

// Login shell limits a test can wait out, for the runs that start in its
// scope; the usual ones come back at its end.
class LoginShellLimitsGuard {
 public:
  explicit LoginShellLimitsGuard(plataforma::LoginShellLimits limits) { plataforma::set_login_shell_limits(limits); }
  ~LoginShellLimitsGuard() { plataforma::set_login_shell_limits(plataforma::default_login_shell_limits()); }
  LoginShellLimitsGuard(const LoginShellLimitsGuard&) = delete;
  LoginShellLimitsGuard& operator=(const LoginShellLimitsGuard&) = delete;
};

}  // namespace morvik::test
