#pragma once
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/erro.hpp"

namespace morvik::janela {

// A call to one of this layer's own services is named "<service>:<operation>"
// ("window:minimize"); the program's command names never hold a colon.
inline constexpr char kServiceSeparator = ':';

std::string service_call_name(std::string_view service, std::string_view operation);
bool is_service_call(std::string_view name);

// Which of this layer's services a page may call, per window label. Pages
// from any other origin than the program's own files get nothing, and a
// window whose label has no grant gets nothing.
class AccessTable {
 public:
  void grant(std::string label, std::string call_name);
  void allow_urls(std::string label, std::vector<std::string> patterns);

  // Fails with "Command <name> not allowed by ACL".
  Resultado<void> check(std::string_view label, std::string_view call_name, bool local_origin) const;
  // Fails with "Not allowed to open url <url>".
  Resultado<void> check_url(std::string_view label, std::string_view url) const;

  bool allows(std::string_view label, std::string_view call_name) const;
  // Every call granted to `label`, in name order.
  std::vector<std::string> granted(std::string_view label) const;

 private:
  std::map<std::string, std::set<std::string>, std::less<>> grants_;
  std::map<std::string, std::vector<std::string>, std::less<>> url_patterns_;
};

// Glob with "*" as any run of characters; everything else literal.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace morvik::janela
