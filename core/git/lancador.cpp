/*
 * Lets git start a user's driver without sh when its command is just words. palavras_simples
 * splits such a command as sh would and gives up on anything that needs a real shell.
 * pelo_lancador then overrides the driver's setting with a link to the launcher, a path free of
 * shell characters, and passes the program and its words in an environment variable. The launcher
 * and the folder of links are looked up once per process; without them drivers stay as configured,
 * and pede_shell and inicio_do_driver answer accordingly.
 */
#include "core/git/lancador.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>

#include <fmt/format.h>

#include "core/git/arquivo_lido.hpp"
#include "core/git/programas_do_usuario.hpp"
#include "core/plataforma/ambiente.hpp"
#include "core/plataforma/pastas.hpp"

namespace morvik::git {
namespace {

namespace fs = std::filesystem;

// git hands a command to sh when it holds any of these, and execs it itself
// otherwise.
constexpr std::string_view kShellCharacters = "|&;<>()$`\\\"' \t\n*?[#~=%";

bool git_execs_itself(std::string_view command) {
  return command.find_first_of(kShellCharacters) == std::string_view::npos;
}

constexpr std::string_view kVariablePrefix = "MORVIK_PALAVRAS_";

// The launcher and the private folder of the names git starts it by: one per
// launcher, so two builds of Morvik running side by side never swap theirs.
struct Names {
  fs::path launcher;
  fs::path folder{};
};

// A folder of ours beneath `base` that no one else may write, since a name
// in it is started with the user's words, at a path git execs itself.
std::optional<fs::path> private_folder(const fs::path& base, const fs::path& launcher) {
  const fs::path folder =
      base / fmt::format("morvik-lancador-{}-{}", getuid(), sha256_hex(launcher.native()).substr(0, 12));
  // The links beneath this path become git commands, so one shell character in it would bring sh
  // back.
  if (!git_execs_itself(folder.native())) return std::nullopt;
  // An existing folder is accepted here and has to pass the checks below.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat info {};
  // lstat does not follow a link, so a link planted under this name is refused as no folder. A
  // folder with mode 0755 is refused too: 0755 & 077 is 055, not 0.
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
      (info.st_mode & 077) != 0) {
    return std::nullopt;
  }
  return folder;
}

std::optional<Names> find_names() {
  const auto executable = plataforma::running_executable();
  if (!executable) return std::nullopt;
  Names names{.launcher = executable->parent_path() / "morvik-lancador"};
  // The launcher is expected beside the running executable; a path with a space in it, for
  // example, rules it out.
  if (access(names.launcher.c_str(), X_OK) != 0 || !git_execs_itself(names.launcher.native())) return std::nullopt;
  std::vector<fs::path> bases;
  if (const auto runtime = plataforma::environment_variable("XDG_RUNTIME_DIR");
      runtime && fs::path(*runtime).is_absolute()) {
    bases.emplace_back(*runtime);
  }
  // /tmp is the fallback when the runtime folder is unset, relative or yields no private folder.
  bases.emplace_back("/tmp");
  for (const fs::path& base : bases) {
    if (auto folder = private_folder(base, names.launcher)) {
      names.folder = std::move(*folder);
      return names;
    }
  }
  return std::nullopt;
}

const std::optional<Names>& names() {
  // A failed search is remembered too, so a launcher that appears later is not noticed by this
  // process.
  static const std::optional<Names> found = find_names();
  return found;
}

bool leads_to(const fs::path& link, const fs::path& target) {
  char buffer[PATH_MAX];
  const ssize_t size = readlink(link.c_str(), buffer, sizeof buffer);
  // readlink writes no closing NUL, so the length it returns bounds the comparison.
  return size > 0 && std::string_view(buffer, static_cast<std::size_t>(size)) == target.native();
}

// The name number `index`, a link to the launcher, made where it is missing
// or leads elsewhere.
std::optional<fs::path> name_of(const Names& names, std::size_t index) {
  const fs::path name = names.folder / std::to_string(index);
  if (leads_to(name, names.launcher)) return name;
  // The link is made under a name with the process id and then renamed over the final one, so git
  // finds either the old link or the new one and no gap between them.
  const fs::path made = names.folder / fmt::format("{}.{}", index, getpid());
  unlink(made.c_str());
  if (symlink(names.launcher.c_str(), made.c_str()) != 0 || rename(made.c_str(), name.c_str()) != 0) {
    unlink(made.c_str());
    return std::nullopt;
  }
  return name;
}

// A word sh reads as more than its characters: a pipe, a redirection, a
// variable, an escape, a pattern, and git's placeholders.
bool shell_syntax(char c) { return std::string_view("|&;<>()$`\\*?[%").find(c) != std::string_view::npos; }

}  // namespace

std::optional<PalavrasSimples> palavras_simples(std::string_view comando) {
  // A command git execs itself, like "rev", also gives nullopt; callers that must tell it from
  // real shell syntax test for it first.
  if (git_execs_itself(comando)) return std::nullopt;
  PalavrasSimples plain;
  std::string word;
  // Tells an empty quoted word from no word: "prog ''" has two words, the second empty.
  bool in_word = false;
  const auto finish = [&] {
    if (in_word) plain.palavras.push_back(std::move(word));
    word.clear();
    in_word = false;
  };
  for (std::size_t i = 0; i < comando.size(); ++i) {
    const char c = comando[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      finish();
    } else if (c == '\'' || c == '"') {
      const auto close = comando.find(c, i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      const auto quoted = comando.substr(i + 1, close - i - 1);
      // Inside double quotes sh still expands $, ` and \.
      if (c == '"' && quoted.find_first_of("$`\\") != std::string_view::npos) return std::nullopt;
      // Quoted text joins what touches it, as in sh: a'b c'd is the single word "ab cd".
      word += quoted;
      in_word = true;
      i = close;
    } else if (c == '~' && !in_word) {
      // A "~" that ends the command counts as if a space followed. Forms like "~name" need a
      // lookup of another user's home and are left to sh.
      const char next = i + 1 < comando.size() ? comando[i + 1] : ' ';
      const auto home = plataforma::environment_variable("HOME");
      if ((next != '/' && next != ' ' && next != '\t' && next != '\n') || !home || !fs::path(*home).is_absolute()) {
        return std::nullopt;
      }
      word += *home;
      in_word = true;
    } else if ((c == '#' && !in_word) || (c == '=' && plain.palavras.empty()) || shell_syntax(c)) {
      // A comment, an assignment before the program, or more than words.
      return std::nullopt;
    } else {
      word += c;
      in_word = true;
    }
  }
  finish();
  if (plain.palavras.empty()) return std::nullopt;
  for (const std::string& each : plain.palavras) {
    // pelo_lancador separates words with newlines, so a word that holds one could not be passed on
    // intact.
    if (each.find('\n') != std::string::npos) return std::nullopt;
  }
  const std::string& program = plain.palavras.front();
  if (program.starts_with('/')) {
    plain.programa = program;
  } else if (program.find('/') == std::string::npos) {
    // A relative path with a slash gets neither branch and leaves `programa` empty, as does a name
    // PATH doesn't find.
    const auto found = plataforma::which_with_pathext(program, plataforma::environment_variable("PATH").value_or(""));
    if (found && found->native().find('\n') == std::string::npos) plain.programa = *found;
  }
  return plain;
}

bool pede_shell(std::string_view comando) {
  if (git_execs_itself(comando)) return false;
  const auto plain = palavras_simples(comando);
  // Plain words still need sh when there is no launcher to start them.
  return !plain || !lancador();
}

InicioDoDriver inicio_do_driver(std::string_view comando) {
  InicioDoDriver start;
  if (const auto plain = palavras_simples(comando); plain && lancador()) {
    // With no program found, nothing is listed: pelo_lancador skips such a driver as well.
    if (!plain->programa.empty()) start.programas = {*lancador(), plain->programa};
    return start;
  }
  if (pede_shell(comando)) start.shell = "/bin/sh";
  if (auto program = programa_do_comando(comando)) start.programas.push_back(std::move(*program));
  return start;
}

std::optional<fs::path> lancador() {
  const auto& found = names();
  if (!found) return std::nullopt;
  return found->launcher;
}

EnvOverrides pelo_lancador(const std::vector<DriverDoUsuario>& drivers, EnvOverrides env) {
  if (drivers.empty()) return env;
  const auto& found = names();
  if (!found) return env;
  std::vector<std::pair<std::string, std::string>> settings;
  EnvOverrides words;
  for (const DriverDoUsuario& driver : drivers) {
    const auto plain = palavras_simples(driver.comando);
    if (!plain || plain->programa.empty()) continue;
    // Numbering by accepted settings keeps the numbers without gaps when a driver is skipped.
    const auto name = name_of(*found, settings.size());
    if (!name) continue;
    // The link's path, the program, then the words from the program's own name on. "tr a-z A-Z" as
    // the first driver gives five lines: link 0, the path of tr, "tr", "a-z", "A-Z".
    std::string given = name->native() + "\n" + plain->programa.native();
    for (const std::string& word : plain->palavras) given += "\n" + word;
    words.emplace_back(std::string(kVariablePrefix) + std::to_string(settings.size()), std::move(given));
    settings.emplace_back(driver.chave, name->native());
  }
  if (settings.empty()) return env;
  // The settings `env` already gives git come after, so they hold.
  std::size_t count = 0;
  for (const auto& [key, value] : env) {
    if (key == "GIT_CONFIG_COUNT") count = std::stoul(value);
  }
  // Keys and values may come in any order in `env`, so they are paired by number before
  // renumbering.
  std::vector<std::pair<std::string, std::string>> earlier(count);
  EnvOverrides rest;
  for (auto& [key, value] : env) {
    const auto numbered = [&](std::string_view prefix) -> std::optional<std::size_t> {
      if (!key.starts_with(prefix)) return std::nullopt;
      const std::size_t at = std::stoul(key.substr(prefix.size()));
      return at < count ? std::optional(at) : std::nullopt;
    };
    if (key == "GIT_CONFIG_COUNT") continue;
    if (const auto at = numbered("GIT_CONFIG_KEY_")) {
      earlier[*at].first = std::move(value);
    } else if (const auto at = numbered("GIT_CONFIG_VALUE_")) {
      earlier[*at].second = std::move(value);
    } else {
      rest.emplace_back(std::move(key), std::move(value));
    }
  }
  // git lets a later entry win. With two drivers and one earlier setting, the earlier one moves
  // from number 0 to 2 and the count becomes 3.
  settings.insert(settings.end(), earlier.begin(), earlier.end());
  rest.emplace_back("GIT_CONFIG_COUNT", std::to_string(settings.size()));
  for (std::size_t i = 0; i < settings.size(); ++i) {
    rest.emplace_back("GIT_CONFIG_KEY_" + std::to_string(i), settings[i].first);
    rest.emplace_back("GIT_CONFIG_VALUE_" + std::to_string(i), settings[i].second);
  }
  rest.insert(rest.end(), words.begin(), words.end());
  return rest;
}

}  // namespace morvik::git
