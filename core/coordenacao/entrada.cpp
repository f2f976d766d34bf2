/*
 * Turns the words of one `vez` or `quadro` call into an exit code. run_coordination_command sets
 * the language, picks the command by its first word, and answers a call of another shape with the
 * usage text and 2. Both commands start from the task's identity: the board refuses to work
 * without one, while a turn without one skips the plan check and goes straight to conduzir_vez.
 * Results go to stdout; refusals and warnings go through escrever_linha_de_erro.
 */
#include "core/coordenacao/entrada.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/base/idioma.hpp"
#include "core/coordenacao/conduzir_vez.hpp"
#include "core/coordenacao/linhas.hpp"
#include "core/coordenacao/quadro.hpp"
#include "core/coordenacao/textos.hpp"
#include "core/coordenacao/tomar_vez.hpp"

namespace morvik::coordenacao {
namespace {

// Results go to stdout, flushed at once; a failed write changes nothing.
void escrever_saida(std::string_view linha) {
  std::string out(linha);
  out += '\n';
  std::string_view rest = out;
  while (!rest.empty()) {
    // write may take only part of the text, so the loop goes on from the first byte not yet
    // written.
    const ssize_t n = write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Expects args[0] to be the subcommand itself: one word prints the board, more words store the
// task's line.
int quadro_entrada(const std::vector<std::string>& args) {
  const auto identidade = identidade_da_tarefa();
  if (!identidade) {
    escrever_linha_de_erro(tr("morvik quadro só funciona dentro de uma tarefa de missão do Morvik",
                              "morvik quadro only works inside a Morvik mission task"));
    return 1;
  }
  if (args.size() == 1) {
    // Task 0 is the consolidation, which has no line of its own, so no caller is passed for the
    // board to mark.
    const auto chamador = identidade->tarefa != 0 ? std::optional(identidade->tarefa) : std::nullopt;
    const auto texto =
        texto_do_quadro(identidade->projeto, identidade->missao, chamador, agora_em_segundos(), config_da_vez());
    if (!texto) {
      escrever_linha_de_erro(texto.error().texto);
      return 1;
    }
    escrever_saida(*texto);
    return 0;
  }
  if (identidade->tarefa == 0) {
    escrever_linha_de_erro(tr("a consolidação não tem linha no quadro", "the consolidation has no line on the board"));
    return 1;
  }
  // The words are joined by single spaces, so `quadro a b` stores "a b". `quadro ""` has two words
  // and joins to an empty text, which clears the line.
  const std::string texto = fmt::to_string(fmt::join(args.begin() + 1, args.end(), " "));
  const auto gravada = gravar_linha_da_tarefa(identidade->projeto, identidade->missao, identidade->tarefa, texto);
  if (!gravada) {
    escrever_linha_de_erro(fmt::format(
        fmt::runtime(tr("não foi possível gravar a linha: {}", "could not save the line: {}")), gravada.error().texto));
    return 1;
  }
  // gravada holds the line as it was stored, which can differ from what was typed: a tab inside a
  // word comes back as a space.
  if (gravada->empty()) {
    escrever_saida(tr("Linha apagada.", "Line cleared."));
  } else {
    escrever_saida(fmt::format(fmt::runtime(tr("Linha gravada: {}", "Line saved: {}")), *gravada));
  }
  return 0;
}

// Warns when the mission's plan does not declare the resource; the queue
// works by name all the same.
// Fails with the refusal of a link on the way to the board.
Resultado<void> conferir_no_plano(const IdentidadeTarefa& identidade, const std::string& recurso) {
  const auto leitura = ler_quadro(identidade.projeto, identidade.missao);
  if (const auto* recusado = std::get_if<QuadroRecusado>(&leitura)) return falha(recusado->texto);
  const auto* quadro = std::get_if<Quadro>(&leitura);
  // A read that gives neither a refusal nor a board leaves nothing to compare with, so the turn
  // goes ahead without a warning.
  if (quadro == nullptr) return {};
  std::vector<std::string> nomes;
  for (const auto& declarado : quadro->recursos) {
    if (declarado.nome == recurso) return {};
    nomes.push_back(declarado.nome);
  }
  const std::string declarados =
      nomes.empty()
          ? std::string(tr("o plano não declara recursos", "the plan declares no resources"))
          : fmt::format(fmt::runtime(tr("o plano declara: {}", "the plan declares: {}")), fmt::join(nomes, ", "));
  escrever_linha_de_erro(fmt::format(
      fmt::runtime(tr("o recurso \"{}\" não está no plano da missão ({}); a fila funciona pelo nome mesmo assim",
                      "resource \"{}\" is not in the mission plan ({}); the queue works by name all the same")),
      recurso, declarados));
  return {};
}

}  // namespace

int vez_entrada(const std::string& recurso, const std::vector<std::string>& comando) {
  const auto identidade = identidade_da_tarefa();
  if (identidade && nome_de_recurso_valido(recurso)) {
    const auto em_uso = recursos_em_uso();
    // A resource already held by an enclosing turn skips the check, so a nested call does not read
    // the board or warn again.
    if (std::find(em_uso.begin(), em_uso.end(), recurso) == em_uso.end()) {
      if (auto conferido = conferir_no_plano(*identidade, recurso); !conferido) {
        escrever_linha_de_erro(fmt::format(fmt::runtime(tr("morvik vez {}: {}; o comando não foi executado",
                                                           "morvik vez {}: {}; the command was not run")),
                                           recurso, conferido.error().texto));
        return 1;
      }
    }
  }
  return conduzir_vez(identidade, recurso, comando, config_da_vez());
}

int run_coordination_command(const std::vector<std::string>& args) {
  idioma_do_ambiente();
  // The size test comes before args[2] is read. `vez db --` has exactly three words and passes
  // with an empty command, which conduzir_vez answers with its usage.
  if (!args.empty() && args[0] == "vez" && args.size() >= 3 && args[2] == "--") {
    return vez_entrada(args[1], {args.begin() + 3, args.end()});
  }
  if (!args.empty() && args[0] == "quadro") return quadro_entrada(args);
  escrever_linha_de_erro(tr("uso: morvik vez <recurso> -- <comando> [argumentos...]",
                            "usage: morvik vez <recurso> -- <comando> [argumentos...]"));
  escrever_linha_de_erro(tr("       morvik quadro [texto]", "       morvik quadro [text]"));
  return 2;
}

}  // namespace morvik::coordenacao
