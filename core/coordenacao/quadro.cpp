/*
 * Stores and reads a mission's quadro.json through the guarded folder handle. The overloads that
 * take a project path open the mission's folder and hand over to those that take a handle. Writing
 * turns the board into text and replaces the file; reading sorts the result into the alternatives
 * of LeituraQuadro and cleans the control characters out of a usable board's texts.
 */
#include "core/coordenacao/quadro.hpp"

#include <mutex>
#include <string>

#include "core/base/json.hpp"
#include "core/coordenacao/limpeza.hpp"
#include "core/coordenacao/pastas.hpp"

namespace morvik::coordenacao {

std::filesystem::path pasta_da_missao(const std::filesystem::path& projeto, std::int64_t missao) {
  return projeto / ".morvik" / "missoes" / std::to_string(missao);
}

std::string quadro_para_texto(const Quadro& quadro) { return json::to_pretty_text(quadro); }

Resultado<void> gravar_quadro(const PastaGuardada& pasta_da_missao, const Quadro& quadro) {
  // One lock serves the boards of all missions in this process. The text is built before taking
  // it, so only the file write is serialized.
  static std::mutex one_writer;
  const std::string texto = quadro_para_texto(quadro);
  std::lock_guard lock(one_writer);
  return pasta_da_missao.gravar("quadro.json", texto);
}

Resultado<void> gravar_quadro(const std::filesystem::path& projeto, const Quadro& quadro) {
  auto pasta = abrir_pasta_da_missao(projeto, quadro.missao, true);
  if (!pasta) return std::unexpected(pasta.error());
  // With `criar` true a successful open always holds a folder, so the optional needs no check.
  return gravar_quadro(**pasta, quadro);
}

LeituraQuadro ler_quadro(const PastaGuardada& pasta_da_missao, std::int64_t missao) {
  const auto bytes = pasta_da_missao.ler("quadro.json");
  if (!bytes) {
    if (auto recusa = sem_link(pasta_da_missao, "quadro.json"); !recusa) return QuadroRecusado{recusa.error().texto};
    return QuadroIlegivel{};
  }
  if (!*bytes) return QuadroAusente{};
  auto quadro = json::from_text<Quadro>(**bytes);
  // A well-formed board of another mission counts as unusable, so its tasks are never shown under
  // this mission's number.
  if (!quadro || quadro->missao != missao) return QuadroIlegivel{};
  for (auto& recurso : quadro->recursos) {
    recurso.nome = limpar_controles(recurso.nome);
    recurso.descricao = limpar_controles(recurso.descricao);
  }
  for (auto& tarefa : quadro->tarefas) {
    tarefa.titulo = limpar_controles(tarefa.titulo);
    tarefa.estado = limpar_controles(tarefa.estado);
    if (tarefa.esperando_recurso) tarefa.esperando_recurso = limpar_controles(*tarefa.esperando_recurso);
  }
  for (auto& aviso : quadro->avisos) aviso.texto = limpar_controles(aviso.texto);
  return std::move(*quadro);
}

LeituraQuadro ler_quadro(const std::filesystem::path& projeto, std::int64_t missao) {
  const auto pasta = abrir_pasta_da_missao(projeto, missao, false);
  // Any failure to open the folder becomes a refusal here, link or not. A caller that must tell
  // them apart opens the folder itself and uses the other overload.
  if (!pasta) return QuadroRecusado{pasta.error().texto};
  if (!*pasta) return QuadroAusente{};
  return ler_quadro(**pasta, missao);
}

}  // namespace morvik::coordenacao
