/*
 * Keeps the set of projects whose question should carry the offer, and fills the offer's lines
 * into the project's commands when they are read.
 */
#include "desktop/estado/como_o_seu.hpp"

#include "core/git/programas_configurados.hpp"
#include "core/git/retencao.hpp"

namespace morvik::estado {

bool espera_rodar_como_o_seu(const std::filesystem::path& project, const Erro& why) {
  // The kind of error is tested first, so git runs only for a refusal.
  return why.tipo == Erro::Tipo::recusado && git::rodar_como_o_seu_mudaria(project);
}

void oferecer_rodar_como_o_seu(AppState& st, const std::filesystem::path& project) {
  st.como_o_seu_oferecido.lock()->insert(project);
}

void retirar_oferta_como_o_seu(AppState& st, const std::filesystem::path& project) {
  st.como_o_seu_oferecido.lock()->erase(project);
}

void com_a_oferta_como_o_seu(AppState& st, const std::filesystem::path& project,
                             workspace::ComandosDoProjeto& comandos) {
  if (!st.como_o_seu_oferecido.lock()->contains(project) || !git::rodar_como_o_seu_mudaria(project)) return;
  const auto programs = git::programas_configurados(project);
  // When the programs cannot be read, comandos keeps what it had and no offer is shown.
  if (programs) comandos.comoOSeu = git::linhas_dos_programas(*programs);
}

}  // namespace morvik::estado
