/*
 * Expands %NAME% references, and builds and searches PATH values. split_search_path does the
 * splitting for absolute_search_path, merge_search_paths and which_with_pathext, and each of these
 * keeps only entries that start with "/". find_program joins the parts: it merges the login
 * shell's PATH with the process's own, then looks the name up in the result.
 */
#include "core/plataforma/ambiente.hpp"

#include <unistd.h>

#include <set>

#include "core/base/ambiente_do_processo.hpp"
#include "core/base/utf8.hpp"
#include "core/plataforma/caminho_do_login.hpp"

namespace morvik::plataforma {

std::string expand_percent_vars(std::string_view text, const VariableLookup& lookup) {
  std::string out;
  std::string_view rest = text;
  while (true) {
    const auto open = rest.find('%');
    if (open == std::string_view::npos) {
      out.append(rest);
      return out;
    }
    out.append(rest.substr(0, open));
    const std::string_view remainder = rest.substr(open + 1);
    const auto close = remainder.find('%');
    // `close > 0` keeps "%%" from asking for a variable with an empty name.
    if (close != std::string_view::npos && close > 0) {
      if (auto value = lookup(remainder.substr(0, close))) {
        // The value is appended without being scanned again, so a "%" inside it is plain text. An
        // empty value still counts as found.
        out.append(*value);
        rest = remainder.substr(close + 1);
        continue;
      }
    }
    // Only the opening sign is consumed, so the loop always moves on and the closing sign can open
    // the next reference.
    out.push_back('%');
    rest = remainder;
  }
}

std::optional<std::string> environment_variable(std::string_view name) {
  const auto value = variavel_do_processo(name);
  if (!value) return std::nullopt;
  return utf8_lossy(*value);
}

std::vector<std::string> split_search_path(std::string_view search_path) {
  std::vector<std::string> folders;
  while (true) {
    const auto colon = search_path.find(':');
    // Without a colon, substr takes all that is left, so the last entry is added before the
    // return: "/a:" gives "/a" and "".
    folders.emplace_back(search_path.substr(0, colon));
    if (colon == std::string_view::npos) return folders;
    search_path.remove_prefix(colon + 1);
  }
}

std::string absolute_search_path(std::string_view search_path) {
  std::string kept;
  for (const auto& folder : split_search_path(search_path)) {
    // Nothing is trimmed here, unlike in merge_search_paths: " /a" is dropped.
    if (!folder.starts_with('/')) continue;
    if (!kept.empty()) kept.push_back(':');
    kept.append(folder);
  }
  return kept;
}

std::string merge_search_paths(std::string_view first, std::string_view then) {
  std::string merged;
  std::set<std::string, std::less<>> seen;
  for (const std::string_view part : {first, then}) {
    for (const auto& entry : split_search_path(part)) {
      const std::string_view folder = trim_unicode_whitespace(entry);
      if (!folder.starts_with('/')) continue;
      // The key serves only for comparing. Stopping at one character keeps "/" from becoming
      // empty.
      std::string_view key = folder;
      while (key.size() > 1 && key.back() == '/') key.remove_suffix(1);
      if (!seen.emplace(key).second) continue;
      if (!merged.empty()) merged.push_back(':');
      merged.append(folder);
    }
  }
  return merged;
}

std::string refresh_path_from_registry() {
  const char* path = std::getenv("PATH");
  // getenv gives null when PATH is unset, and a string_view must not be built from null.
  return merge_search_paths(login_shell_path(), path ? path : "");
}

std::string refresh_path_asking_the_login_shell_again() {
  const char* path = std::getenv("PATH");
  return merge_search_paths(fresh_login_shell_path(), path ? path : "");
}

namespace {

bool is_executable_file(const std::filesystem::path& candidate) {
  std::error_code ec;
  // access() alone would accept a folder, whose execute bit means it may be entered. The
  // error_code form makes a missing file a plain false instead of an exception.
  return std::filesystem::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::filesystem::path> which_with_pathext(std::string_view name, std::string_view search_path) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::filesystem::path candidate(name);
    if (is_executable_file(candidate)) return candidate;
    return std::nullopt;
  }
  for (const auto& folder : split_search_path(search_path)) {
    if (!folder.starts_with('/')) continue;
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> find_program(std::string_view name) {
  return which_with_pathext(name, refresh_path_from_registry());
}

}  // namespace morvik::plataforma
