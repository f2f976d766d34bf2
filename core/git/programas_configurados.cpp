/*
 * Collects what a repository's own configuration and hooks could start, and words that list for
 * the user. listagem::Listing fills the result ler_programas hands it, and linhas_dos_programas
 * gives one line per entry, in the list's order.
 */
#include "core/git/programas_configurados.hpp"

#include "core/base/idioma.hpp"
#include "core/git/barreira.hpp"
#include "core/git/listagem.hpp"

namespace morvik::git {

Resultado<ProgramasDoRepositorio> ler_programas(const std::filesystem::path& folder) {
  ProgramasDoRepositorio found;
  listagem::Listing listing(found);
  // On failure only the error leaves, so a half-filled list cannot pass for a complete one.
  if (auto listed = listing.repository(folder, ""); !listed) return std::unexpected(listed.error());
  return found;
}

std::vector<std::string> linhas_dos_programas(const std::vector<ProgramaConfigurado>& programas) {
  std::vector<std::string> lines;
  lines.reserve(programas.size());
  const bool barrier = !barreira_ausente();
  for (const ProgramaConfigurado& program : programas) {
    std::string line = program.submodulo.empty() ? "" : program.submodulo + ": ";
    line += program.chave;
    // A hook has no value to show; a setting with an empty one still gets its "=".
    if (!program.chave.starts_with(listagem::kHooksPrefix)) line += "=" + program.valor;
    if (!program.conteudo.empty()) line += " (sha256 " + program.conteudo + ")";
    if (!program.arquivo.empty()) line += " [" + program.arquivo + "]";
    if (!program.por_que_nao.empty()) {
      line += " — " + program.por_que_nao;
    } else if (barrier && ajuste_desconhecido(program)) {
      line += " — ";
      line += tr("configuração que o Morvik não conhece, não se sabe que rode algo",
                 "a setting Morvik does not know, not known to run anything");
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace morvik::git
