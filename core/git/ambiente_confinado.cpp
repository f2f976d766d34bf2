#include "core/git/ambiente_confinado.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace morvik::git {
namespace {

// The calls that make commits or tags, which the user's configuration may
// have signed; the signing program may ask an agent for the key.
bool may_sign(const std::vector<std::string>& args) {
  static constexpr std::string_view kSigning[] = {"commit", "merge", "tag", "rebase", "cherry-pick", "revert", "am"};
  return !args.empty() && std::ranges::find(kSigning, args.front()) != std::end(kSigning);
}

}  // namespace

std::vector<std::string> fora_do_ambiente_confinado(const std::vector<std::string>& args) {
  std::vector<std::string> names = {
      "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XAUTHORITY", "MORVIK_*",
  };
  if (!may_sign(args)) names.insert(names.end(), {"SSH_AUTH_SOCK", "GPG_AGENT_INFO"});
  return names;
}

}  // namespace morvik::git
