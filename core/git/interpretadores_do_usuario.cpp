/*
 * Turns the user's git configuration into a list of interpreters, each paired with the setting
 * that calls for it. It asks git for its settings, keeps those of the global and system scopes,
 * and lets later values replace earlier ones as it reads. Only then does it resolve programs,
 * since an overridden driver must not be reported. Drivers, hooks and the signing program all end
 * in add, which drops repeated pairs.
 */
#include "core/git/interpretadores_do_usuario.hpp"

#include <algorithm>
#include <map>
#include <string_view>

#include "core/git/interpretador.hpp"
#include "core/git/lancador.hpp"
#include "core/git/processo.hpp"
#include "core/git/programas_do_usuario.hpp"

namespace morvik::git {
namespace {

namespace fs = std::filesystem;

// A filter's or a merge driver's command, as git lists its key.
bool e_driver(std::string_view key) {
  // The part between the first and last dot is the driver's name and may hold dots itself:
  // "filter.a.b.clean" is section "filter", variable "clean". A key with a single dot, like
  // "core.editor", names no driver.
  const auto first = key.find('.');
  const auto last = key.rfind('.');
  if (first == std::string_view::npos || first == last) return false;
  const auto section = key.substr(0, first);
  const auto variable = key.substr(last + 1);
  if (section == "filter") return variable == "clean" || variable == "smudge" || variable == "process";
  return section == "merge" && variable == "driver";
}

// The key that names the signing program of each format, as last set.
std::string format_of_key(std::string_view key) {
  if (key == "gpg.program" || key == "gpg.openpgp.program") return "openpgp";
  if (key == "gpg.x509.program") return "x509";
  if (key == "gpg.ssh.program") return "ssh";
  return {};
}

void add(std::vector<InterpretadorDoUsuario>& into, const fs::path& interpreter, const std::string& setting) {
  InterpretadorDoUsuario entry{.interpretador = interpreter, .ajuste = setting};
  // The pair is what must be unique: the same interpreter appears again under another setting.
  if (std::ranges::find(into, entry) == into.end()) into.push_back(std::move(entry));
}

void add_program(std::vector<InterpretadorDoUsuario>& into, const fs::path& program, const std::string& setting) {
  for (const fs::path& interpreter : interpretadores_do_programa(program)) add(into, interpreter, setting);
}

}  // namespace

Resultado<std::vector<InterpretadorDoUsuario>> interpretadores_do_usuario(const fs::path& pasta) {
  const auto listed = run_captured({"git", "-C", pasta.native(), "config", "--show-scope", "-z", "--list"}, {}, nullptr,
                                   prazo_de_leitura());
  if (!listed) return std::unexpected(listed.error());
  // "scope\0key\nvalue\0" per setting.
  std::vector<std::string> fields;
  // The NUL after the last value leaves `rest` empty, so no empty field is added at the end.
  for (std::string_view rest(listed->out); !rest.empty();) {
    const auto end = rest.find('\0');
    fields.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  ProgramasDoUsuario programs;
  std::vector<std::pair<std::string, std::string>> drivers;
  std::map<std::string, std::string> signing_keys;
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
    // Settings from other scopes, such as the repository's own, are not the user's and are passed
    // over.
    if (fields[i] != "global" && fields[i] != "system") continue;
    // Without a newline the setting has no value at all, which nullopt keeps apart from an empty
    // one.
    const auto newline = fields[i + 1].find('\n');
    const std::string key = fields[i + 1].substr(0, newline);
    const std::optional<std::string> value =
        newline == std::string::npos ? std::nullopt : std::optional(fields[i + 1].substr(newline + 1));
    programs.acrescentar(key, value);
    if (const std::string format = format_of_key(key); !format.empty()) signing_keys[format] = key;
    // A later setting of the key is the one git runs.
    std::erase_if(drivers, [&](const auto& driver) { return driver.first == key; });
    // An empty or missing value adds nothing, and the earlier driver is already erased, so it
    // switches that driver off.
    if (value && !value->empty() && e_driver(key)) drivers.emplace_back(key, *value);
  }
  std::vector<InterpretadorDoUsuario> found;
  for (const auto& [key, command] : drivers) {
    const InicioDoDriver start = inicio_do_driver(command);
    if (start.shell) add(found, *start.shell, key);
    // A program that is no script names no "#!" interpreter and so adds no entry.
    for (const fs::path& program : start.programas) add_program(found, program, key);
  }
  for (const fs::path& hook : ganchos_do_usuario(programs)) add_program(found, hook, "core.hookspath");
  if (const auto program = programa_de_assinatura(programs)) {
    const auto named = signing_keys.find(programs.formato);
    // With no key naming a program for this format, the entry carries the setting that turns
    // signing on.
    add_program(
        found, *program,
        named != signing_keys.end() ? named->second : (programs.assina_commits ? "commit.gpgsign" : "tag.gpgsign"));
  }
  return found;
}

}  // namespace morvik::git
