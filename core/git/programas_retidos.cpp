#include <algorithm>
#include <set>

#include "core/git/barreira.hpp"
#include "core/git/listagem.hpp"
#include "core/git/programas_configurados.hpp"

namespace morvik::git {
namespace {

using listagem::any_of;
using listagem::Key;
using listagem::kHooksPrefix;
using listagem::split_key;

// How a git call keeps a program from running: switches in its environment,
// or the environment every call already carries.
enum class Hold { hooks, filter, signing, editor, pager, always, merges, elsewhere, none };

Hold hold_for(const ProgramaConfigurado& program) {
  if (program.chave.starts_with(kHooksPrefix)) return Hold::hooks;
  const Key k = split_key(program.chave);
  if (k.subsection) {
    if (k.section == "filter" && any_of(k.variable, {"clean", "smudge", "process"})) return Hold::filter;
    if (k.section == "gpg") return Hold::signing;
    // A merge driver runs only where git merges files, and nothing empties it.
    if (k.section == "merge") return Hold::merges;
    // Every diff Morvik runs says --no-ext-diff --no-textconv, and no other
    // call of its prints a patch.
    if (k.section == "diff" && any_of(k.variable, {"textconv", "command"})) return Hold::always;
    // Its file's settings are listed and held one by one.
    if (k.section == "includeif" && k.variable == "path") return Hold::always;
    // Read only when talking to a remote, which no call may (GIT_ALLOW_PROTOCOL).
    if (any_of(k.section, {"remote", "url", "http", "credential"})) return Hold::always;
    if (k.section == "protocol" && k.variable == "allow") return Hold::always;
    if (k.section == "pager") return Hold::pager;
    return Hold::none;
  }
  if (k.section == "core") {
    if (k.variable == "hookspath") return Hold::hooks;
    // It sends git to work in another folder, which no switch brings back.
    if (k.variable == "worktree") return Hold::elsewhere;
    // Every call turns it off on its command line.
    if (k.variable == "fsmonitor") return Hold::always;
    if (any_of(k.variable, {"sshcommand", "askpass", "gitproxy"})) return Hold::always;
    if (k.variable == "editor") return Hold::editor;
    if (k.variable == "pager") return Hold::pager;
    return Hold::none;
  }
  if (k.section == "include" && k.variable == "path") return Hold::always;
  if (k.section == "diff" && k.variable == "external") return Hold::always;
  if (k.section == "extensions" && k.variable == "partialclone") return Hold::always;
  if (any_of(k.section, {"credential", "http", "protocol"})) return Hold::always;
  if (k.section == "sequence" && k.variable == "editor") return Hold::editor;
  if (k.section == "pager") return Hold::pager;
  if (k.section == "gpg") return Hold::signing;
  if (program.chave == "commit.gpgsign" || program.chave == "tag.gpgsign" || program.chave == "user.signingkey" ||
      program.chave == "tag.forcesignannotated" || program.chave == "merge.verifysignatures" ||
      program.chave == "log.showsignature") {
    return Hold::signing;
  }
  return Hold::none;
}

}  // namespace

bool ajuste_desconhecido(const ProgramaConfigurado& programa) { return hold_for(programa) == Hold::none; }

bool pede_resposta(const std::vector<ProgramaConfigurado>& programas) {
  if (barreira_ausente()) return !programas.empty();
  return !std::ranges::all_of(programas, ajuste_desconhecido);
}

const ProgramaConfigurado* programa_irretivel(const std::vector<ProgramaConfigurado>& programas, bool merges_files,
                                              bool sob_barreira) {
  const auto found = std::ranges::find_if(programas, [&](const ProgramaConfigurado& program) {
    const Hold hold = hold_for(program);
    if (hold == Hold::elsewhere) return true;
    return !sob_barreira && (hold == Hold::none || (merges_files && hold == Hold::merges));
  });
  return found == programas.end() ? nullptr : &*found;
}

std::vector<std::string> filtros_de_limpeza_retidos(const std::vector<ProgramaConfigurado>& programas) {
  std::set<std::string> names;
  for (const ProgramaConfigurado& program : programas) {
    const Key k = split_key(program.chave);
    if (hold_for(program) == Hold::filter && k.variable != "smudge") names.emplace(*k.subsection);
  }
  return {names.begin(), names.end()};
}

EnvOverrides sem_programas_configurados(const std::vector<ProgramaConfigurado>& programas, bool guarda_arquivos) {
  if (programas.empty()) return {};
  const std::vector<std::string> cleaning = guarda_arquivos ? filtros_de_limpeza_retidos(programas)
                                                            : std::vector<std::string>{};
  std::set<std::string> filters;
  bool editor = false;
  bool pager = false;
  for (const ProgramaConfigurado& program : programas) {
    const Hold hold = hold_for(program);
    if (hold == Hold::filter) filters.emplace(*split_key(program.chave).subsection);
    editor = editor || hold == Hold::editor;
    pager = pager || hold == Hold::pager;
  }
  std::vector<std::pair<std::string, std::string>> settings;
  for (const std::string& name : filters) {
    for (const std::string_view driver : {"clean", "smudge", "process"}) {
      settings.emplace_back("filter." + name + "." + std::string(driver), "");
    }
    // Not required, a filter emptied lets a read go on as the file lies.
    const bool required = std::ranges::find(cleaning, name) != cleaning.end();
    settings.emplace_back("filter." + name + ".required", required ? "true" : "false");
  }
  // No folder can be beneath a file, so git finds no hook at all.
  settings.emplace_back("core.hooksPath", "/dev/null");
  settings.emplace_back("commit.gpgSign", "false");
  settings.emplace_back("tag.gpgSign", "false");
  settings.emplace_back("tag.forceSignAnnotated", "false");
  settings.emplace_back("merge.verifySignatures", "false");
  settings.emplace_back("log.showSignature", "false");
  EnvOverrides env;
  env.emplace_back("GIT_CONFIG_COUNT", std::to_string(settings.size()));
  for (std::size_t i = 0; i < settings.size(); ++i) {
    env.emplace_back("GIT_CONFIG_KEY_" + std::to_string(i), settings[i].first);
    env.emplace_back("GIT_CONFIG_VALUE_" + std::to_string(i), settings[i].second);
  }
  // ":" is git's own "no editor", and "cat" its "no pager".
  if (editor) {
    env.emplace_back("GIT_EDITOR", ":");
    env.emplace_back("GIT_SEQUENCE_EDITOR", ":");
  }
  if (pager) env.emplace_back("GIT_PAGER", "cat");
  return env;
}

}  // namespace morvik::git
