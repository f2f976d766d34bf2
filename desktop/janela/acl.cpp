/*
 * Holds, per window label, the service calls and address patterns a page may use; entries are only
 * ever added. Both checks refuse unless something matches, and the error names what was refused. A
 * page's origin counts for calls only: the address check looks at nothing but the label and the
 * address.
 */
#include "desktop/janela/acl.hpp"

#include <fmt/format.h>

namespace morvik::janela {

std::string service_call_name(std::string_view service, std::string_view operation) {
  return fmt::format("{}{}{}", service, kServiceSeparator, operation);
}

bool is_service_call(std::string_view name) { return name.find(kServiceSeparator) != std::string_view::npos; }

void AccessTable::grant(std::string label, std::string call_name) {
  grants_[std::move(label)].insert(std::move(call_name));
}

void AccessTable::allow_urls(std::string label, std::vector<std::string> patterns) {
  auto& list = url_patterns_[std::move(label)];
  list.insert(list.end(), patterns.begin(), patterns.end());
}

bool AccessTable::allows(std::string_view label, std::string_view call_name) const {
  const auto it = grants_.find(label);
  return it != grants_.end() && it->second.contains(std::string(call_name));
}

std::vector<std::string> AccessTable::granted(std::string_view label) const {
  const auto it = grants_.find(label);
  if (it == grants_.end()) return {};
  return {it->second.begin(), it->second.end()};
}

Resultado<void> AccessTable::check(std::string_view label, std::string_view call_name, bool local_origin) const {
  if (local_origin && allows(label, call_name)) return {};
  return falha(fmt::format("Command {} not allowed by ACL", call_name));
}

Resultado<void> AccessTable::check_url(std::string_view label, std::string_view url) const {
  if (const auto it = url_patterns_.find(label); it != url_patterns_.end()) {
    for (const auto& pattern : it->second) {
      if (glob_match(pattern, url)) return {};
    }
  }
  return falha(fmt::format("Not allowed to open url {}", url));
}

bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // Only the latest star is remembered. On a mismatch it takes one more character and matching
      // restarts behind it: "*b" on "abb" first pairs b with the middle letter, then backs up and
      // pairs it with the last.
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up, so the pattern must be too: "a*" matches "a", "ab" does not.
  return p == pattern.size();
}

}  // namespace morvik::janela
