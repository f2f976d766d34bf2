#include "core/coordenacao/quadro.hpp"

#include <cerrno>
#include <mutex>
#include <string>

#include "core/base/erro_texto.hpp"
#include "core/base/json.hpp"
#include "core/coordenacao/arquivo.hpp"
#include "core/coordenacao/limpeza.hpp"

namespace morvik::coordenacao {

std::filesystem::path pasta_da_missao(const std::filesystem::path& projeto, std::int64_t missao) {
  return projeto / ".morvik" / "missoes" / std::to_string(missao);
}

Resultado<void> gravar_atomico(const std::filesystem::path& caminho, std::string_view bytes) {
  std::error_code error;
  if (caminho.has_parent_path()) {
    std::filesystem::create_directories(caminho.parent_path(), error);
    if (error) return falha(erro_io_para_texto(error));
  }
  const auto temp = caminho_temporario(caminho);
  error = escrever_arquivo(temp, bytes);
  if (!error) std::filesystem::rename(temp, caminho, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return falha(erro_io_para_texto(error));
  }
  return {};
}

std::string quadro_para_texto(const Quadro& quadro) { return json::to_pretty_text(quadro); }

Resultado<void> gravar_quadro(const std::filesystem::path& projeto, const Quadro& quadro) {
  static std::mutex one_writer;
  const std::string texto = quadro_para_texto(quadro);
  std::lock_guard lock(one_writer);
  return gravar_atomico(pasta_da_missao(projeto, quadro.missao) / "quadro.json", texto);
}

LeituraQuadro ler_quadro(const std::filesystem::path& projeto, std::int64_t missao) {
  const auto bytes = ler_arquivo(pasta_da_missao(projeto, missao) / "quadro.json");
  if (!bytes) {
    if (bytes.error() == std::errc::no_such_file_or_directory) return QuadroAusente{};
    return QuadroIlegivel{};
  }
  auto quadro = json::from_text<Quadro>(*bytes);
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

}  // namespace morvik::coordenacao
