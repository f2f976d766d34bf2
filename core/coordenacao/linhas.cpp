#include "core/coordenacao/linhas.hpp"

#include <sys/stat.h>

#include <chrono>

#include "core/base/utf8.hpp"
#include "core/base/utf8_prefix.hpp"
#include "core/coordenacao/arquivo.hpp"
#include "core/coordenacao/limpeza.hpp"
#include "core/coordenacao/quadro.hpp"

namespace morvik::coordenacao {
namespace {

std::string crlf_as_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// Temporaries of writers that died before their rename. A write in progress
// keeps its temporary far younger than a minute.
void remover_temporarios_antigos(const std::filesystem::path& notas) {
  std::error_code error;
  std::filesystem::directory_iterator it(notas, error);
  if (error) return;
  const auto agora = std::filesystem::file_time_type::clock::now();
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return;
    const auto& caminho = it->path();
    if (!caminho.filename().native().ends_with(".tmp")) continue;
    std::error_code time_error;
    const auto modificado = std::filesystem::last_write_time(caminho, time_error);
    if (time_error || modificado > agora) continue;
    if (agora - modificado > std::chrono::seconds(60)) {
      std::error_code ignored;
      std::filesystem::remove(caminho, ignored);
    }
  }
}

}  // namespace

std::filesystem::path caminho_da_linha(const std::filesystem::path& projeto, std::int64_t missao,
                                       std::uint32_t tarefa) {
  return pasta_da_missao(projeto, missao) / "notas" / (std::to_string(tarefa) + ".txt");
}

Resultado<std::string> gravar_linha_da_tarefa(const std::filesystem::path& projeto, std::int64_t missao,
                                              std::uint32_t tarefa, std::string_view texto) {
  // The reader refuses a file that is not UTF-8, so what is stored must be.
  const std::string limpo = limpar_e_aparar(crlf_as_lf(utf8_lossy(texto)));
  std::string linha(trim_unicode_whitespace(first_code_points(limpo, kMaxCaracteresDaLinha)));
  const auto caminho = caminho_da_linha(projeto, missao, tarefa);
  if (linha.empty()) {
    apagar_linha_da_tarefa(projeto, missao, tarefa);
    return linha;
  }
  remover_temporarios_antigos(caminho.parent_path());
  if (auto gravado = gravar_atomico(caminho, linha); !gravado) return std::unexpected(gravado.error());
  return linha;
}

std::optional<LinhaTarefa> ler_linha_da_tarefa(const std::filesystem::path& projeto, std::int64_t missao,
                                               std::uint32_t tarefa) {
  const auto caminho = caminho_da_linha(projeto, missao, tarefa);
  const auto bytes = ler_arquivo(caminho);
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  LinhaTarefa linha{std::string(first_code_points(limpar_e_aparar(*bytes), kMaxCaracteresDaLinha)), 0};
  if (linha.texto.empty()) return std::nullopt;
  struct stat info {};
  if (stat(caminho.c_str(), &info) == 0 && info.st_mtim.tv_sec > 0) linha.modificada_em = info.st_mtim.tv_sec;
  return linha;
}

void apagar_linha_da_tarefa(const std::filesystem::path& projeto, std::int64_t missao, std::uint32_t tarefa) {
  std::error_code ignored;
  std::filesystem::remove(caminho_da_linha(projeto, missao, tarefa), ignored);
}

}  // namespace morvik::coordenacao
