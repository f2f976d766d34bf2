/*
 * Keeps one short line of text per task, each in its own file in the mission's "notas" folder.
 * Writing makes the text valid UTF-8, cleans it to a single line, cuts it, and then stores it or,
 * if nothing is left, removes the file. Reading cleans and cuts again, so it does not depend on
 * the file having been written here. The overloads that take a project path open the mission
 * folder and pass on to those that take an open folder.
 */
#include "core/coordenacao/linhas.hpp"

#include <chrono>

#include "core/base/utf8.hpp"
#include "core/base/utf8_prefix.hpp"
#include "core/coordenacao/limpeza.hpp"
#include "core/coordenacao/pastas.hpp"

namespace morvik::coordenacao {
namespace {

// Makes a CRLF pair one character, so that cleaning turns it into one space and not two. A lone CR
// is kept here and replaced later.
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
void remover_temporarios_antigos(const PastaGuardada& notas) {
  const auto entradas = notas.listar("");
  if (!entradas || !*entradas) return;
  const auto agora = std::chrono::system_clock::now();
  for (const auto& entrada : **entradas) {
    if (entrada.tipo != TipoDeEntrada::arquivo || !entrada.nome.ends_with(".tmp")) continue;
    const auto modificado = std::chrono::system_clock::from_time_t(entrada.modificado.tv_sec);
    // A stale temporary that cannot be removed now is tried again next time.
    if (modificado < agora && agora - modificado > std::chrono::seconds(60)) (void)notas.remover(entrada.nome);
  }
}

}  // namespace

std::filesystem::path nome_da_linha(std::uint32_t tarefa) {
  return std::filesystem::path("notas") / (std::to_string(tarefa) + ".txt");
}

Resultado<std::string> gravar_linha_da_tarefa(const PastaGuardada& pasta_da_missao, std::uint32_t tarefa,
                                              std::string_view texto) {
  // The reader refuses a file that is not UTF-8, so what is stored must be.
  const std::string limpo = limpar_e_aparar(crlf_as_lf(utf8_lossy(texto)));
  // The cut can leave a space at the end, hence the second trim: 199 letters, a space and "tail"
  // are cut to 200 characters and stored as 199.
  std::string linha(trim_unicode_whitespace(first_code_points(limpo, kMaxCaracteresDaLinha)));
  // Handled before "notas" is opened for writing, so clearing a line does not ask for that folder
  // to be created.
  if (linha.empty()) {
    if (auto apagada = apagar_linha_da_tarefa(pasta_da_missao, tarefa); !apagada) {
      return std::unexpected(apagada.error());
    }
    return linha;
  }
  const auto notas = abrir_subpasta(pasta_da_missao, "notas", true);
  if (!notas) return std::unexpected(notas.error());
  remover_temporarios_antigos(**notas);
  // Only the file name is passed, because `notas` is already the open subfolder and the full
  // relative name would repeat it.
  if (auto gravado = (*notas)->gravar(nome_da_linha(tarefa).filename(), linha); !gravado) {
    return std::unexpected(gravado.error());
  }
  return linha;
}

Resultado<std::string> gravar_linha_da_tarefa(const std::filesystem::path& projeto, std::int64_t missao,
                                              std::uint32_t tarefa, std::string_view texto) {
  const auto pasta = abrir_pasta_da_missao(projeto, missao, true);
  if (!pasta) return std::unexpected(pasta.error());
  return gravar_linha_da_tarefa(**pasta, tarefa, texto);
}

Resultado<std::optional<LinhaTarefa>> ler_linha_da_tarefa(const PastaGuardada& pasta_da_missao, std::uint32_t tarefa) {
  using Talvez = std::optional<LinhaTarefa>;
  const auto nome = nome_da_linha(tarefa);
  const auto bytes = pasta_da_missao.ler(nome, kLimiteDeRegistro);
  if (!bytes) {
    // A failed read is an error only when a link is the cause. Any other failure counts as no
    // line.
    if (auto recusa = sem_link(pasta_da_missao, nome); !recusa) return std::unexpected(recusa.error());
    return Talvez{};
  }
  if (!*bytes || !is_valid_utf8(**bytes)) return Talvez{};
  // The file may hold anything, so it gets the writer's cleaning: "word\n" reads as "word".
  LinhaTarefa linha{std::string(first_code_points(limpar_e_aparar(**bytes), kMaxCaracteresDaLinha)), 0};
  if (linha.texto.empty()) return Talvez{};
  // The text is still returned when the time cannot be read or is not positive; the time then
  // stays 0.
  if (const auto entrada = pasta_da_missao.entrada(nome); entrada && *entrada && (*entrada)->modificado.tv_sec > 0) {
    linha.modificada_em = (*entrada)->modificado.tv_sec;
  }
  return Talvez(std::move(linha));
}

std::optional<LinhaTarefa> ler_linha_da_tarefa(const std::filesystem::path& projeto, std::int64_t missao,
                                               std::uint32_t tarefa) {
  const auto pasta = abrir_pasta_da_missao(projeto, missao, false);
  if (!pasta || !*pasta) return std::nullopt;
  return ler_linha_da_tarefa(**pasta, tarefa).value_or(std::nullopt);
}

Resultado<void> apagar_linha_da_tarefa(const PastaGuardada& pasta_da_missao, std::uint32_t tarefa) {
  // The success value is dropped, so a caller cannot tell a line that was removed from one that
  // was not there.
  const auto apagada = pasta_da_missao.remover(nome_da_linha(tarefa));
  if (!apagada) return std::unexpected(apagada.error());
  return {};
}

}  // namespace morvik::coordenacao
