/*
 * Turns a request into a local path, and judges a local path against glob patterns. The path is
 * resolved first and then matched component by component, so the patterns see where a file lies,
 * not how the request spelled it. A path that matches no pattern is refused whether or not a file
 * exists there.
 */
#include "desktop/janela/asset_scope.hpp"

#include <system_error>

#include "desktop/janela/acl.hpp"
#include "desktop/janela/assets.hpp"

namespace morvik::janela {
namespace {

std::vector<std::string> pattern_parts(std::string_view pattern) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= pattern.size()) {
    const auto end = std::min(pattern.find('/', start), pattern.size());
    if (end > start) parts.emplace_back(pattern.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool match_from(const std::vector<std::string>& pattern, std::size_t p, const std::vector<std::string>& path,
                std::size_t i) {
  if (p == pattern.size()) return i == path.size();
  if (pattern[p] == "**") {
    for (std::size_t skip = i; skip <= path.size(); ++skip) {
      if (match_from(pattern, p + 1, path, skip)) return true;
    }
    return false;
  }
  return i < path.size() && glob_match(pattern[p], path[i]) && match_from(pattern, p + 1, path, i + 1);
}

}  // namespace

bool path_glob_match(std::string_view pattern, const std::filesystem::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path.relative_path()) parts.push_back(part.string());
  return match_from(pattern_parts(pattern), 0, parts, 0);
}

ScopeAnswer check_asset_scope(const std::vector<std::string>& patterns, const std::filesystem::path& requested) {
  if (!requested.is_absolute()) return {ScopeVerdict::refused, {}};
  std::error_code error;
  // The weak form accepts a missing file, which can then end as not_found; canonical would report
  // an error and the answer would be refused.
  const auto resolved = std::filesystem::weakly_canonical(requested, error);
  if (error) return {ScopeVerdict::refused, {}};
  bool inside = false;
  for (const auto& pattern : patterns) inside = inside || path_glob_match(pattern, resolved);
  if (!inside) return {ScopeVerdict::refused, {}};
  if (!std::filesystem::is_regular_file(resolved, error)) return {ScopeVerdict::not_found, {}};
  return {ScopeVerdict::allowed, resolved};
}

std::filesystem::path asset_path_from_request(std::string_view request_path) {
  // The cut comes before decoding, so an encoded "?" stays part of the file name.
  request_path = request_path.substr(0, request_path.find_first_of("?#"));
  if (request_path.starts_with('/')) request_path.remove_prefix(1);
  return std::filesystem::path(percent_decode(request_path));
}

}  // namespace morvik::janela
