/*
 * Turns text from a terminal into links to existing paths, and opens paths in VS Code through its
 * command-line launcher. For a link, the text is trimmed, its line and column are split off, the
 * rest is joined to the home or base folder and folded, and the result is checked on disk. To open
 * something, the launcher candidates are listed, the first real file among them is taken, a
 * command is built for it and run. No state is kept between calls, so each open looks for the
 * launcher again.
 */
#include "core/workspace/editor.hpp"

#include <charconv>

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/plataforma/ambiente.hpp"
#include "core/plataforma/executar.hpp"

namespace morvik::workspace {
namespace {

constexpr const char* kSystemLauncher = "/usr/share/code/bin/code";

std::optional<std::uint32_t> positive_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  for (const char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // The digit check above has already refused signs and blanks; from_chars adds the range check,
  // so 4294967296 is refused instead of wrapping to 0. Zero is refused because lines and columns
  // count from 1.
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size() || value == 0) return std::nullopt;
  return value;
}

// Folds "." and ".." without asking the file system; ".." never climbs above
// what was taken so far, and repeated "/" count as one.
std::filesystem::path normalise(const std::filesystem::path& path) {
  std::vector<std::string> parts;
  const std::string& text = path.native();
  const bool absolute = text.starts_with('/');
  std::size_t at = 0;
  // With "<=" a text that ends in "/" gets one last pass with an empty part, which is dropped:
  // "/a/./b/../c/" collects a, then b, loses b to "..", takes c and gives "/a/c".
  while (at <= text.size()) {
    const auto slash = text.find('/', at);
    const std::string part = text.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  std::string joined = absolute ? "/" : "";
  for (const auto& part : parts) {
    // The root "/" already ends in a slash, so the first part of an absolute path gets no second
    // one.
    if (!joined.empty() && joined.back() != '/') joined.push_back('/');
    joined += part;
  }
  return joined;
}

std::string location(const PathLink& link) {
  const std::string& path = link.path.native();
  if (!link.line) return path;
  if (!link.col) return fmt::format("{}:{}", path, *link.line);
  return fmt::format("{}:{}:{}", path, *link.line, *link.col);
}

}  // namespace

LineCol split_line_col(std::string_view text) {
  const auto last = text.rfind(':');
  if (last == std::string_view::npos) return {text, std::nullopt, std::nullopt};
  const auto last_number = positive_number(text.substr(last + 1));
  if (!last_number) return {text, std::nullopt, std::nullopt};
  if (last > 0) {
    const auto middle = text.rfind(':', last - 1);
    if (middle != std::string_view::npos) {
      if (const auto line = positive_number(text.substr(middle + 1, last - middle - 1))) {
        return {text.substr(0, middle), line, last_number};
      }
    }
  }
  // A lone number is the line. In "a.rs:0:5" the 0 is refused as a line, so 5 becomes the line and
  // "a.rs:0" the path.
  return {text.substr(0, last), last_number, std::nullopt};
}

std::optional<PathLink> resolve_path_candidate(std::string_view text, const std::filesystem::path& base,
                                               const std::optional<std::filesystem::path>& home) {
  const auto split = split_line_col(trim_unicode_whitespace(text));
  // ":3" leaves no path; joined to the base it would become a link to the base folder itself.
  if (split.path.empty()) return std::nullopt;
  std::filesystem::path joined;
  if (split.path.starts_with("~/")) {
    if (!home) return std::nullopt;
    joined = *home / split.path.substr(2);
  } else if (split.path.starts_with('~')) {
    return std::nullopt;
  } else {
    // Joining an absolute path replaces the base, so such a path needs no branch of its own.
    joined = base / split.path;
  }
  PathLink link;
  // Folding comes before the disk check, so "a/../b.txt" is found even when there is no folder a.
  link.path = normalise(joined);
  std::error_code ec;
  const auto status = std::filesystem::status(link.path, ec);
  if (ec || !std::filesystem::exists(status)) return std::nullopt;
  link.line = split.line;
  link.col = split.col;
  link.dir = std::filesystem::is_directory(status);
  return link;
}

std::vector<std::filesystem::path> vscode_launcher_candidates(const std::optional<std::string>& path) {
  std::vector<std::filesystem::path> candidates;
  auto add = [&](std::filesystem::path candidate) {
    for (const auto& known : candidates) {
      if (known.compare(candidate) == 0) return;
    }
    candidates.push_back(std::move(candidate));
  };
  if (path) {
    for (const auto& folder : plataforma::split_search_path(*path)) {
      // An empty entry would give the relative path "code", which depends on the current folder.
      // Entries "/b" and "/b/" both give "/b/code", which add keeps once.
      if (!folder.empty()) add(std::filesystem::path(folder) / "code");
    }
  }
  add(kSystemLauncher);
  return candidates;
}

std::vector<std::filesystem::path> find_vscode_launcher() {
  return vscode_launcher_candidates(plataforma::refresh_path_from_registry());
}

std::optional<std::filesystem::path> first_existing_file(const std::vector<std::filesystem::path>& candidates) {
  for (const auto& candidate : candidates) {
    std::error_code ec;
    // The error_code form answers false for a path it cannot examine, so the search goes on
    // instead of throwing.
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

VsCodeCommand vscode_open_command(const std::filesystem::path& path,
                                  const std::optional<std::filesystem::path>& launcher) {
  return VsCodeCommand{launcher.value_or("code"), {path.native()}};
}

VsCodeCommand vscode_args(const PathLink& link, const std::optional<std::filesystem::path>& launcher) {
  if (!launcher) return vscode_open_command(link.path, launcher);
  // A folder is handled before the location is built, so a line or column named after it is
  // dropped.
  if (link.dir) return VsCodeCommand{*launcher, {"--new-window", link.path.native()}};
  return VsCodeCommand{*launcher, {"-g", location(link)}};
}

Resultado<void> run_vscode(const VsCodeCommand& command, bool launcher_found) {
  if (!launcher_found) {
    return falha(
        tr("VS Code não encontrado. Instale o VS Code ou o comando “code” (Shell Command: Install 'code' "
           "command in PATH).",
           "VS Code not found. Install VS Code or the \"code\" command (Shell Command: Install 'code' "
           "command in PATH)."));
  }
  const auto run = plataforma::run_program(command.program, command.args);
  if (!run) return std::unexpected(run.error());
  if (run->exit_code != 0) {
    // The wording is picked at run time, hence fmt::runtime; both languages have to keep the one
    // placeholder for the error text.
    return falha(fmt::format(fmt::runtime(tr("não foi possível abrir o VS Code: {}", "could not open VS Code: {}")),
                             trim_unicode_whitespace(utf8_lossy(run->err))));
  }
  return {};
}

Resultado<void> open_folder_in_vscode(const std::filesystem::path& folder) {
  // The command and the found flag come from the same lookup and so agree. The folder is passed
  // without "--new-window", unlike a folder link in open_path_in_vscode.
  const auto launcher = first_existing_file(find_vscode_launcher());
  return run_vscode(vscode_open_command(folder, launcher), launcher.has_value());
}

Resultado<void> open_path_in_vscode(const PathLink& link) {
  const auto launcher = first_existing_file(find_vscode_launcher());
  return run_vscode(vscode_args(link, launcher), launcher.has_value());
}

}  // namespace morvik::workspace
