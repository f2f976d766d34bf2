/*
 * Works out which programs the user's own git configuration makes git start, and the files and
 * folders those programs need. Settings are fed one by one to `acrescentar`, which folds them into
 * a `ProgramasDoUsuario`; once all are in, `inicio_do_usuario` resolves that record against HOME,
 * PATH and the disk. The order of feeding matters, because a later setting replaces an earlier
 * one. Nothing is cached here, so each call sees the environment and files as they are at that
 * moment.
 */
#include "core/git/programas_do_usuario.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "core/git/interpretador.hpp"
#include "core/git/palavras_do_comando.hpp"
#include "core/plataforma/ambiente.hpp"

namespace morvik::git {
namespace {

namespace fs = std::filesystem;

// The lambda takes unsigned char because `std::tolower` is undefined for negative values, which
// bytes above 127 can be in a plain char.
std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// As git reads a boolean: a key with no "=" is true, an empty value false.
bool git_true(const std::optional<std::string>& value) {
  if (!value) return true;
  const std::string text = lower(*value);
  if (text == "true" || text == "yes" || text == "on") return true;
  if (text.empty() || text == "false" || text == "no" || text == "off") return false;
  // A number is true when some digit is not zero: "10" is true, "00" is false. Other words, such
  // as "maybe", count as false.
  return std::ranges::any_of(text, [](char c) { return c != '0'; }) &&
         std::ranges::all_of(text, [](unsigned char c) { return std::isdigit(c); });
}

// "<section>.<subsection>.<variable>" with the subsection as written.
struct Driver {
  std::string section, name, variable;
};

// Cuts at the first and the last dot, so dots inside the subsection survive: "filter.a.b.clean"
// gives "filter", "a.b" and "clean". A key with fewer than two dots, such as "core.editor", has no
// subsection and gives nothing.
std::optional<Driver> driver_of(std::string_view key) {
  const auto first = key.find('.');
  const auto last = key.rfind('.');
  if (first == std::string_view::npos || first == last) return std::nullopt;
  return Driver{std::string(key.substr(0, first)), std::string(key.substr(first + 1, last - first - 1)),
                std::string(key.substr(last + 1))};
}

// An empty HOME counts as unset, or paths built on it would become relative.
std::optional<fs::path> home() {
  const auto found = plataforma::environment_variable("HOME");
  if (!found || found->empty()) return std::nullopt;
  return fs::path(*found);
}

// A path a setting names as git takes it: "~/" from HOME; only an absolute
// one otherwise, since a relative one is read from the repository.
std::optional<fs::path> users_path(std::string_view named) {
  if (named.starts_with("~/")) {
    const auto base = home();
    if (!base) return std::nullopt;
    return *base / fs::path(named.substr(2));
  }
  if (named.starts_with('/')) return fs::path(named);
  return std::nullopt;
}

std::optional<fs::path> on_path(std::string_view name) {
  return plataforma::which_with_pathext(name, plataforma::environment_variable("PATH").value_or(""));
}

// Keeps the order of first appearance and drops repeats, as several programs may share an
// interpreter.
void add_all(std::vector<fs::path>& into, const std::vector<fs::path>& files) {
  for (const fs::path& file : files) {
    if (std::ranges::find(into, file) == into.end()) into.push_back(file);
  }
}

// Where gpg keeps its keys and its agent's sockets: GNUPGHOME or ~/.gnupg,
// and the folder for sockets under /run/user that gpg prefers where it
// exists, made as gpgconf makes it.
std::vector<fs::path> gnupg_folders() {
  std::vector<fs::path> folders;
  const auto named = plataforma::environment_variable("GNUPGHOME");
  if (named && !named->empty()) {
    folders.emplace_back(*named);
  } else if (const auto base = home()) {
    folders.push_back(*base / ".gnupg");
  }
  const fs::path runtime = fs::path("/run/user") / std::to_string(getuid());
  struct stat info {};
  // The folder counts only when it is a real directory owned by this user.
  if (stat(runtime.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid()) {
    const fs::path sockets = runtime / "gnupg";
    // The result is not looked at, since the call also fails when the folder already exists; the
    // path is listed either way.
    mkdir(sockets.c_str(), 0700);
    folders.push_back(sockets);
  }
  return folders;
}

}  // namespace

void ProgramasDoUsuario::acrescentar(std::string_view chave, const std::optional<std::string>& valor) {
  // `takes` runs before the search, so a repeated key still updates its value while being listed
  // once. After "commit.gpgsign" true and then false, `assina_commits` is false and `ajustes`
  // holds one entry.
  if (takes(chave, valor) && std::ranges::find(ajustes, chave) == ajustes.end()) ajustes.emplace_back(chave);
}

// Stores the value and tells whether the key is one this record follows. Keys are compared in
// lower case, the form in which git lists section and variable names. Booleans read `valor`
// itself, because `value` no longer tells a key without "=" from an empty one.
bool ProgramasDoUsuario::takes(std::string_view chave, const std::optional<std::string>& valor) {
  const std::string value = valor.value_or("");
  if (chave == "commit.gpgsign") {
    assina_commits = git_true(valor);
  } else if (chave == "tag.gpgsign") {
    assina_tags = git_true(valor);
  } else if (chave == "gpg.format") {
    formato = lower(value);
  } else if (chave == "gpg.program" || chave == "gpg.openpgp.program") {
    // Both spellings share one field, so whichever git lists last wins.
    programa_openpgp = value;
  } else if (chave == "gpg.x509.program") {
    programa_x509 = value;
  } else if (chave == "gpg.ssh.program") {
    programa_ssh = value;
  } else if (chave == "core.hookspath") {
    pasta_de_ganchos = value;
  } else if (const auto driver = driver_of(chave); driver && !value.empty()) {
    const bool filter = driver->section == "filter" &&
                        (driver->variable == "clean" || driver->variable == "smudge" || driver->variable == "process");
    const bool merge = driver->section == "merge" && driver->variable == "driver";
    if (!filter && !merge) return false;
    // A smudge driver is a setting taken but adds no name, as the list is of filters with a clean
    // side. One with both clean and process is entered once.
    if (filter && driver->variable != "smudge" &&
        std::ranges::find(filtros_de_limpeza, driver->name) == filtros_de_limpeza.end()) {
      filtros_de_limpeza.push_back(driver->name);
    }
  } else {
    return false;
  }
  return true;
}

std::vector<fs::path> arquivos_da_configuracao_do_usuario() {
  std::vector<fs::path> files;
  const auto variable = [](std::string_view name) { return plataforma::environment_variable(name); };
  // An unset variable must become "false" here, because `git_true` reads a missing value as true
  // and would drop the system file.
  if (!git_true(variable("GIT_CONFIG_NOSYSTEM").value_or("false"))) {
    files.emplace_back(variable("GIT_CONFIG_SYSTEM").value_or("/etc/gitconfig"));
  }
  // When set, this one file replaces both per-user files, so the function returns before adding
  // them.
  if (const auto global = variable("GIT_CONFIG_GLOBAL")) {
    files.emplace_back(*global);
    return files;
  }
  const auto xdg = variable("XDG_CONFIG_HOME");
  const auto base = home();
  // XDG_CONFIG_HOME takes the place of ~/.config. This file comes before ~/.gitconfig, the order
  // in which git reads them.
  if (xdg && !xdg->empty()) files.push_back(fs::path(*xdg) / "git" / "config");
  else if (base) files.push_back(*base / ".config" / "git" / "config");
  if (base) files.push_back(*base / ".gitconfig");
  return files;
}

InicioDoUsuario inicio_do_usuario(const ProgramasDoUsuario& programas) {
  InicioDoUsuario start;
  if (programas.assina()) {
    if (const auto program = programa_de_assinatura(programas)) {
      add_all(start.executaveis, arquivos_do_programa(*program));
      if (programas.formato != "ssh") {
        // gpg and gpgsm start the agent that holds the keys from beside them.
        auto agent = program->parent_path() / "gpg-agent";
        // The agent beside the signing program is preferred, then one on PATH; an empty path means
        // neither was found.
        if (access(agent.c_str(), X_OK) != 0) agent = on_path("gpg-agent").value_or(fs::path());
        if (!agent.empty()) add_all(start.executaveis, arquivos_do_programa(agent));
        start.pastas_de_escrita = gnupg_folders();
      }
    }
  }
  for (const fs::path& hook : ganchos_do_usuario(programas)) add_all(start.executaveis, arquivos_do_programa(hook));
  return start;
}

// Any format other than "ssh" or "x509" falls to the openpgp program.
std::optional<fs::path> programa_de_assinatura(const ProgramasDoUsuario& programas) {
  if (!programas.assina()) return std::nullopt;
  const std::string* named = &programas.programa_openpgp;
  std::string_view fallback = "gpg";
  if (programas.formato == "ssh") {
    named = &programas.programa_ssh;
    fallback = "ssh-keygen";
  } else if (programas.formato == "x509") {
    named = &programas.programa_x509;
    fallback = "gpgsm";
  }
  // A default is a bare name for PATH, while a setting is resolved as a command, which may hold
  // "~/" or quotes.
  return named->empty() ? on_path(fallback) : programa_do_comando(*named);
}

// A relative or empty folder setting gives no hooks. A folder that cannot be read gives none
// either, and an error midway ends the loop with those found so far.
std::vector<fs::path> ganchos_do_usuario(const ProgramasDoUsuario& programas) {
  const auto folder = users_path(programas.pasta_de_ganchos);
  if (!folder) return {};
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& file = it->path();
    if (file.filename().native().ends_with(".sample")) continue;
    if (access(file.c_str(), X_OK) == 0) found.push_back(file);
  }
  // Directory order is unspecified, so sorting makes the list the same from call to call.
  std::ranges::sort(found);
  return found;
}

std::optional<fs::path> programa_do_comando(std::string_view comando) {
  const auto start = comando.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return std::nullopt;
  std::string program;
  if (const auto words = palavras_do_comando(comando); words && !words->empty()) {
    program = words->front().texto;
  } else {
    // When the command cannot be split into words, the text up to the next blank is taken: " gpg2
    // --batch" starts at 1, ends at 5 and gives "gpg2". With no blank after it, `substr` stops at
    // the end of the text.
    program = std::string(comando.substr(start, comando.find_first_of(" \t\n", start) - start));
  }
  // sh takes "~/" from HOME only where the tilde is not quoted.
  if (program.starts_with("~/") && !comando.substr(start).starts_with("~/")) return std::nullopt;
  // A bare name is looked up on PATH; one with a slash must be absolute or start with "~/", so
  // "tools/sign" gives nothing.
  if (program.find('/') == std::string::npos) return on_path(program);
  return users_path(program);
}

}  // namespace morvik::git
