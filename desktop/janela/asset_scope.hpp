#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace morvik::janela {

// Which local files a page may load through the asset protocol. Patterns are
// globs over path components: "**" spans any number of folders, "*" any run
// of characters within one name. The match is made on the canonical path, so
// ".." segments and links that lead out of the allowed folders are refused.
enum class ScopeVerdict { allowed, refused, not_found };

struct ScopeAnswer {
  ScopeVerdict verdict;
  std::filesystem::path canonical;  // set when allowed
};

ScopeAnswer check_asset_scope(const std::vector<std::string>& patterns, const std::filesystem::path& requested);

bool path_glob_match(std::string_view pattern, const std::filesystem::path& path);

// The local path an asset-protocol request names (its path part, still
// percent-encoded).
std::filesystem::path asset_path_from_request(std::string_view request_path);

}  // namespace morvik::janela
