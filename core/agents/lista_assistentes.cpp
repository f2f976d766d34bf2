/*
 * Works out, for each row of the assistant table, whether its program is on a search path and what
 * can be offered next. list_assistants hands the rows to judge, which settles on signing in, on an
 * install command, or on a manual route with a reason. Nothing is installed here and no result is
 * kept between calls.
 */
#include "core/agents/lista_assistentes.hpp"

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/plataforma/ambiente.hpp"

namespace morvik::agents {
namespace {

// The lookup already passes over folders and files we may not run.
bool on_path(std::string_view program, std::string_view search_path) {
  return plataforma::which_with_pathext(program, search_path).has_value();
}

// Users know the runtime, not its package manager.
std::string_view required_program_shown(std::string_view program) {
  return program == "npm" ? std::string_view("Node.js") : program;
}

// The order of the tests matters: a program that is found wins even when its row has no recipe.
// The two branches that set only `motivo` rely on `acao` starting out as `manual`.
Assistente judge(const AssistantInfo& row, std::string_view search_path) {
  Assistente out;
  out.id = row.id;
  out.agente = row.kind;
  out.nome = row.display_name;
  out.url_manual = row.doc_link;
  if (on_path(row.program, search_path)) {
    out.instalado = true;
    out.acao = AcaoAssistente::entrar;
  } else if (!row.install) {
    out.motivo = std::string(tr("Ainda não há instalação automática para este assistente.",
                                "There is no automatic installation for this assistant yet."));
  } else if (on_path(row.install->required_program, search_path)) {
    out.acao = AcaoAssistente::instalar;
    out.comando = install_command_text(*row.install);
  } else {
    const auto shown = required_program_shown(row.install->required_program);
    out.motivo = is_english() ? fmt::format("Requires {} to be installed first.", shown)
                              : fmt::format("Precisa de {} instalado antes.", shown);
  }
  return out;
}

}  // namespace

std::string install_command_text(const InstallRecipe& recipe) {
  std::string out(recipe.program);
  // Arguments are not quoted, so one with a blank inside would read as two words.
  for (const auto arg : recipe.args) {
    out += ' ';
    out += arg;
  }
  return out;
}

std::vector<Assistente> list_assistants(std::string_view search_path) {
  std::vector<Assistente> out;
  for (const auto& row : assistant_table()) out.push_back(judge(row, search_path));
  return out;
}

}  // namespace morvik::agents
