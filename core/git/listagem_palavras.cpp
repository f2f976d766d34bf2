#include <fmt/format.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/git/listagem.hpp"
#include "core/git/palavras_do_comando.hpp"

namespace morvik::git::listagem {
namespace {

namespace fs = std::filesystem;

bool has_pattern(std::string_view part) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '\\') ++i;
    else if (part[i] == '*' || part[i] == '?' || part[i] == '[') return true;
  }
  return false;
}

std::string unescaped(std::string_view part) {
  std::string text;
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '\\' && i + 1 < part.size()) ++i;
    text += part[i];
  }
  return text;
}

}  // namespace

// Every file the command's words name inside the repository, where sh takes
// them: the script "sh ./limpa.sh" runs as well as "./limpa" itself, and
// each file a pattern matches. Each is digested by its path inside the
// repository, so the same file of every worktree digests the same. The
// digest with why no answer can cover the command, when its words are no
// files; and when one is a folder of the repository's (`command`): what runs
// from it ("run-parts ganchos", a script that enters it) is none of the
// files listed.
Resultado<std::pair<std::string, std::string>> Listing::command_files_digest(std::string_view value, bool command) {
  const auto words = palavras_do_comando(value);
  if (!words) return std::pair<std::string, std::string>{{}, words.error().texto};
  std::string digests;
  for (const PalavraDoComando& word : *words) {
    std::vector<fs::path> files;
    if (word.padrao.empty()) {
      auto file = physical(joined(top_, fs::path(word.texto)));
      if (!file) return std::unexpected(file.error());
      if (*file) files.push_back(std::move(**file));
    } else {
      auto found = matched(word.padrao);
      if (!found) return std::unexpected(found.error());
      files = std::move(*found);
    }
    for (const fs::path& file : files) {
      if (!lies_within(file, top_)) continue;
      std::error_code error;
      if (command && fs::is_directory(file, error)) {
        return std::pair<std::string, std::string>{
            {},
            fmt::format(fmt::runtime(tr("o comando nomeia a pasta {}", "the command names the folder {}")),
                        utf8_lossy(word.texto))};
      }
      auto digest = digest_of(file);
      if (!digest) return std::unexpected(digest.error());
      if (!digest->empty()) digests += word.texto + "\n" + inside_repository(file) + "\n" + *digest + "\n";
    }
  }
  return std::pair<std::string, std::string>{digests.empty() ? std::string{} : sha256_hex(digests), {}};
}

std::string Listing::inside_repository(const fs::path& file) const { return file.lexically_relative(top_).native(); }

// What sh's pattern matches inside the repository. The part before the first
// pattern is taken where the kernel takes it; from there on only real
// folders are entered, as a link met there leads out of what the folder's
// listing shows.
Resultado<std::vector<fs::path>> Listing::matched(const std::string& pattern) {
  std::vector<std::string> parts;
  for (std::size_t from = 0;;) {
    const auto slash = pattern.find('/', from);
    parts.push_back(pattern.substr(from, slash - from));
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  const auto first = std::ranges::find_if(parts, [](const std::string& part) { return has_pattern(part); });
  fs::path start = pattern.starts_with('/') ? fs::path("/") : top_;
  for (auto part = parts.begin(); part != first; ++part) start /= unescaped(*part);
  const auto base = physical(start);
  if (!base) return std::unexpected(base.error());
  std::vector<fs::path> found;
  if (!*base || !lies_within(**base, top_)) return found;
  match_in(**base, std::span(first, parts.end()), found);
  std::ranges::sort(found);
  return found;
}

void Listing::match_in(const fs::path& dir, std::span<const std::string> parts, std::vector<fs::path>& found) {
  if (parts.empty()) {
    found.push_back(dir);
    return;
  }
  const std::string& part = parts.front();
  const auto rest = parts.subspan(1);
  const auto enter = [&](const fs::path& next) {
    const ArquivoLido& lido = out_.lidos.emplace_back(arquivo_lido(next, false, !rest.empty()));
    if (rest.empty()) {
      if (lido.existe) found.push_back(next);
    } else if (lido.existe && S_ISDIR(lido.modo)) {
      match_in(next, rest, found);
    }
  };
  if (part.empty() || part == ".") return match_in(dir, rest, found);
  if (part == "..") return match_in(dir.parent_path(), rest, found);
  if (!has_pattern(part)) return enter(dir / unescaped(part));
  // The folder's own identity changes as a name is added or taken away.
  out_.lidos.push_back(arquivo_lido(dir, false));
  std::error_code error;
  std::vector<std::string> names;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().native());
  }
  std::ranges::sort(names);
  for (const std::string& name : names) {
    if (::fnmatch(part.c_str(), name.c_str(), FNM_PERIOD) == 0) enter(dir / name);
  }
}

}  // namespace morvik::git::listagem
