/*
 * Builds the texts an agent reads about its mission: the board with its tasks, and the resources
 * with their holders and queues. Each text first reads the mission's folder, then the project's
 * turn files, and joins the two by resource name, mission and task number. A link on the way fails
 * the whole text, while a folder that merely cannot be opened is reported in a "not read" line
 * beside whatever could be read. Times are passed in as seconds, so one text measures its ages
 * from a single instant.
 */
#include "core/coordenacao/textos.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/base/idioma.hpp"
#include "core/coordenacao/estado_recurso.hpp"
#include "core/coordenacao/limpeza.hpp"
#include "core/coordenacao/linhas.hpp"
#include "core/coordenacao/pastas.hpp"
#include "core/coordenacao/quadro.hpp"

namespace morvik::coordenacao {

std::int64_t agora_em_segundos() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // A clock set before 1970 counts as the epoch itself.
  return s.count() < 0 ? 0 : s.count();
}

namespace {

std::string palavra_do_estado(const std::string& estado) {
  if (estado == "na_fila") return tr("na fila", "queued");
  if (estado == "preparando") return tr("preparando", "preparing");
  if (estado == "trabalhando") return tr("trabalhando", "working");
  if (estado == "testando") return tr("testando", "testing");
  if (estado == "esperando_voce") return tr("esperando você", "waiting for you");
  // A state without a translation is shown as the board has it, so a new state still appears.
  return estado;
}

std::int64_t diferenca(std::int64_t agora, std::int64_t antes) {
  std::int64_t out = 0;
  // Only an overflow is clamped: to 0 when `antes` is the later time, to the largest value
  // otherwise. An ordinary negative difference is returned as it is, such as -30 for 100 and 130,
  // and duracao_curta shows it as 0 s.
  if (__builtin_sub_overflow(agora, antes, &out)) return antes > agora ? 0 : std::numeric_limits<std::int64_t>::max();
  return out;
}

std::int64_t segundos_desde_ms(std::int64_t agora, std::uint64_t desde_ms) {
  // Dividing first makes the cast fit: even the largest unsigned value falls to about 1.8e16. Part
  // seconds are dropped, so 1700000000500 gives 1700000000.
  return diferenca(agora, static_cast<std::int64_t>(desde_ms / 1000));
}

std::string hora_local(std::int64_t em) {
  // The time comes from a file, so it may be outside what time_t or the calendar conversion can
  // hold; both cases show --:-- instead of failing.
  if (em < std::numeric_limits<std::time_t>::min() || em > std::numeric_limits<std::time_t>::max()) return "--:--";
  const auto t = static_cast<std::time_t>(em);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return "--:--";
  return fmt::format("{:02}:{:02}", local.tm_hour, local.tm_min);
}

bool is_holder(const Uso& uso, std::int64_t missao, std::uint32_t tarefa) {
  return uso.missao == missao && uso.tarefa == tarefa;
}

// Collects what is known of one task into pieces joined by " · ": first the board's state, then
// what the turn files say of each resource. Task 4 waiting for db, first in its queue while task 2
// of mission 9 holds it, reads in Portuguese "#4 Testes E2E · na fila · esperando o recurso db ·
// na fila de db (1ª) · em uso por missão #9, tarefa #2".
std::string linha_da_tarefa(const TarefaQ& tarefa, std::int64_t missao, std::optional<std::uint32_t> chamador,
                            std::int64_t agora, const std::vector<EstadoRecurso>& estados) {
  std::vector<std::string> pieces;
  const std::string palavra = palavra_do_estado(tarefa.estado);
  // A waiting task names its resource in place of the time spent in the state.
  if (tarefa.esperando_recurso) {
    pieces.push_back(fmt::format(fmt::runtime(tr("{} · esperando o recurso {}", "{} · waiting for resource {}")),
                                 palavra, *tarefa.esperando_recurso));
  } else {
    pieces.push_back(
        fmt::format(fmt::runtime(tr("{} há {}", "{} for {}")), palavra, duracao_curta(diferenca(agora, tarefa.desde))));
  }
  for (const auto& estado : estados) {
    if (estado.uso && is_holder(*estado.uso, missao, tarefa.id)) {
      pieces.push_back(fmt::format(fmt::runtime(tr("usando {} há {}", "using {} for {}")), estado.nome,
                                   duracao_curta(segundos_desde_ms(agora, estado.uso->desde_ms))));
    }
    bool na_fila = false;
    for (std::size_t i = 0; i < estado.fila.size(); ++i) {
      const auto& senha = estado.fila[i].senha;
      if (senha.missao == missao && senha.tarefa == tarefa.id) {
        // Positions are counted from 1 for the reader. The loop stops at the task's first ticket,
        // so a task with several in one queue shows only its best place.
        pieces.push_back(fmt::format(fmt::runtime(tr("na fila de {} ({})", "in the queue for {} ({})")), estado.nome,
                                     ordinal(i + 1)));
        na_fila = true;
        break;
      }
    }
    // The board and the turn files are separate records and may disagree for a while, so either
    // sign of waiting is enough to name the holder.
    const bool espera = tarefa.esperando_recurso && *tarefa.esperando_recurso == estado.nome;
    // Only a holder from another mission is named here, because this mission's board has no line
    // for that task.
    if (estado.uso && estado.uso->missao != missao && (espera || na_fila)) {
      pieces.push_back(fmt::format(fmt::runtime(tr("em uso por {}", "in use by {}")),
                                   rotulo_da_tarefa(missao, estado.uso->missao, estado.uso->tarefa)));
    }
  }
  // Without a caller no task is marked.
  const std::string marcador = chamador && *chamador == tarefa.id ? std::string("   ") + tr("← você", "← you") : "";
  return fmt::format("#{} {} · {}{}", tarefa.id, limpar_controles(tarefa.titulo), fmt::join(pieces, " · "), marcador);
}

// How a text names a folder of the project that could not be opened; fails
// instead when a link lies on the way, which is refused.
Resultado<std::string> nao_lido(const std::filesystem::path& projeto, const std::filesystem::path& dentro,
                                const Erro& erro) {
  // Repeats the walk from the project's root to learn why the folder failed to open. sem_link
  // wants a path relative to that root, so p/.morvik/recursos becomes .morvik/recursos. When the
  // root itself does not open there is nothing to walk, and the original error's text is used.
  if (auto raiz = PastaGuardada::abrir(projeto)) {
    if (auto recusa = sem_link(*raiz, dentro.lexically_relative(projeto)); !recusa) {
      return std::unexpected(recusa.error());
    }
  }
  return erro.texto;
}

std::string linha_de_nao_lido(const std::string& motivo) {
  return fmt::format(fmt::runtime(tr("não lido: {}", "not read: {}")), motivo);
}

// The mission's folder and its board; a folder that cannot be opened reads
// as no board and is named.
struct MissaoLida {
  // Set whenever `quadro` holds a board, since a board is read only through an open folder;
  // texto_do_quadro relies on this.
  std::optional<PastaGuardada> pasta;
  LeituraQuadro quadro;
  // Set only when the folder failed to open for a reason other than a link; `quadro` is then
  // QuadroAusente.
  std::optional<std::string> nao_lida;
};

Resultado<MissaoLida> ler_missao(const std::filesystem::path& projeto, std::int64_t missao) {
  // The folder is opened here rather than through ler_quadro's path overload, which would report
  // any failure to open as a refusal.
  auto pasta = abrir_pasta_da_missao(projeto, missao, false);
  if (!pasta) {
    auto motivo = nao_lido(projeto, pasta_da_missao(projeto, missao), pasta.error());
    if (!motivo) return std::unexpected(motivo.error());
    return MissaoLida{std::nullopt, QuadroAusente{}, std::move(*motivo)};
  }
  if (!*pasta) return MissaoLida{std::nullopt, QuadroAusente{}, std::nullopt};
  auto quadro = ler_quadro(**pasta, missao);
  // Turning a refusal into an error here means that a MissaoLida never holds QuadroRecusado, so
  // callers have three alternatives to handle.
  if (const auto* recusado = std::get_if<QuadroRecusado>(&quadro)) return falha(recusado->texto);
  return MissaoLida{std::move(*pasta), std::move(quadro), std::nullopt};
}

// The turn state of every resource of the project (none when it has no turn
// files yet), and what could not be opened, named.
struct RecursosLidos {
  std::vector<EstadoRecurso> estados;
  std::vector<std::string> nao_lidos;
};

Resultado<RecursosLidos> ler_recursos(const std::filesystem::path& projeto, const ConfigVez& config) {
  RecursosLidos lidos;
  const auto recursos = abrir_recursos(projeto, false);
  if (!recursos) {
    auto motivo = nao_lido(projeto, pasta_recursos(projeto), recursos.error());
    if (!motivo) return std::unexpected(motivo.error());
    lidos.nao_lidos.push_back(std::move(*motivo));
    return lidos;
  }
  if (!*recursos) return lidos;
  // A failure to list the states ends the text, whereas a queue that could not be read only adds
  // its reason below and leaves the other states usable.
  auto estados = estados_dos_recursos(**recursos, config);
  if (!estados) return std::unexpected(estados.error());
  lidos.estados = std::move(*estados);
  for (const auto& estado : lidos.estados) {
    if (estado.fila_nao_lida) lidos.nao_lidos.push_back(*estado.fila_nao_lida);
  }
  return lidos;
}

}  // namespace

// Rounds down and shows at most two units: 59 gives "59 s", 119 "1 min", 3659 "1 h" and 3660 "1 h
// 1 min". Negative input counts as 0.
std::string duracao_curta(std::int64_t s) {
  if (s < 0) s = 0;
  if (s < 60) return fmt::format("{} s", s);
  if (s < 3600) return fmt::format("{} min", s / 60);
  const std::int64_t h = s / 3600;
  const std::int64_t m = (s % 3600) / 60;
  return m >= 1 ? fmt::format("{} h {} min", h, m) : fmt::format("{} h", h);
}

std::string ordinal(std::uint64_t n) {
  if (!is_english()) return fmt::format("{}ª", n);
  const char* suffix = "th";
  // English numbers ending in 11, 12 or 13 keep "th": 11th and 112th, but 21st and 102nd.
  if (n % 100 < 11 || n % 100 > 13) {
    if (n % 10 == 1) suffix = "st";
    if (n % 10 == 2) suffix = "nd";
    if (n % 10 == 3) suffix = "rd";
  }
  return fmt::format("{}{}", n, suffix);
}

// The mission is named only when it is not the reader's own, and task 0 stands for the
// consolidation. For a reader in mission 7, task 3 of mission 7 is "task #3" and task 0 of mission
// 9 is "mission #9, consolidation".
std::string rotulo_da_tarefa(std::int64_t missao_do_leitor, std::int64_t missao, std::uint32_t tarefa) {
  const std::string base = tarefa == 0 ? std::string(tr("consolidação", "consolidation"))
                                       : fmt::format(fmt::runtime(tr("tarefa #{}", "task #{}")), tarefa);
  if (missao == missao_do_leitor) return base;
  return fmt::format(fmt::runtime(tr("missão #{}, {}", "mission #{}, {}")), missao, base);
}

// Reads the mission before the turn files and returns early when there is no usable board, so in
// those cases the resources are not read at all.
Resultado<std::string> texto_do_quadro(const std::filesystem::path& projeto, std::int64_t missao,
                                       std::optional<std::uint32_t> tarefa_do_chamador, std::int64_t agora,
                                       const ConfigVez& config) {
  const auto missao_lida = ler_missao(projeto, missao);
  if (!missao_lida) return std::unexpected(missao_lida.error());
  const auto& leitura = missao_lida->quadro;
  std::vector<std::string> lines;
  if (std::holds_alternative<QuadroAusente>(leitura)) {
    lines.emplace_back(tr("Esta missão ainda não tem quadro.", "This mission has no board yet."));
    if (missao_lida->nao_lida) lines.push_back(linha_de_nao_lido(*missao_lida->nao_lida));
    return fmt::to_string(fmt::join(lines, "\n"));
  }
  if (std::holds_alternative<QuadroIlegivel>(leitura)) {
    return std::string(tr("O quadro desta missão está ilegível; o Morvik vai regravá-lo na próxima mudança.",
                          "This mission's board is unreadable; Morvik will rewrite it on its next update."));
  }
  // The two other alternatives returned above and a refusal became an error in ler_missao, so a
  // board is certain here, and with it the open folder taken on the next line.
  const auto& quadro = std::get<Quadro>(leitura);
  const auto& pasta = *missao_lida->pasta;
  const auto recursos = ler_recursos(projeto, config);
  if (!recursos) return std::unexpected(recursos.error());
  const auto& estados = recursos->estados;
  const std::int64_t idade = diferenca(agora, quadro.atualizado_em);
  // Age 121 warns and 120 does not. A board with no tasks gets no warning, as it lists no states
  // that could be stale; a board dated in the future has a negative age and gets none either.
  if (idade > 120 && !quadro.tarefas.empty()) {
    lines.emplace_back(tr("O Morvik parece fechado: os estados abaixo podem estar desatualizados.",
                          "Morvik seems to be closed: the states below may be out of date."));
  }
  lines.push_back(
      fmt::format(fmt::runtime(tr("Quadro da missão #{} (atualizado há {})", "Mission #{} board (updated {} ago)")),
                  missao, duracao_curta(idade)));
  if (quadro.tarefas.empty()) lines.emplace_back(tr("Nenhuma tarefa em execução.", "No task running."));
  for (const auto& tarefa : quadro.tarefas) {
    lines.push_back(linha_da_tarefa(tarefa, missao, tarefa_do_chamador, agora, estados));
    const auto linha = ler_linha_da_tarefa(pasta, tarefa.id);
    // An error reading a task's own line fails the whole text; an empty result simply leaves the
    // line out.
    if (!linha) return std::unexpected(linha.error());
    if (*linha) lines.push_back(fmt::format("   \"{}\"", (*linha)->texto));
  }
  if (!quadro.avisos.empty()) {
    lines.emplace_back(tr("Avisos do autor:", "Author notices:"));
    for (const auto& aviso : quadro.avisos) {
      lines.push_back(fmt::format("- {} {}", hora_local(aviso.em), limpar_controles(aviso.texto)));
    }
  }
  // Placed last, so the reasons for incomplete resource information do not break up the task list.
  for (const auto& motivo : recursos->nao_lidos) lines.push_back(linha_de_nao_lido(motivo));
  return fmt::to_string(fmt::join(lines, "\n"));
}

// The quotes matter because the caller's own shell would otherwise split the command at && or ;
// and run only the first part under the turn. Both languages carry the same example and need to
// change together.
std::string conselho_de_shell() {
  return tr(
      "O morvik vez executa um comando só, sem shell: comando composto (com &&, ;, | ou cd) vai inteiro entre aspas "
      "dentro de sh -c '...' (no Windows, powershell -Command \"...\"). Exemplo: morvik vez porta-3000 -- sh -c "
      "'npm run build && npm test'.",
      "morvik vez runs a single command, with no shell: a compound command (with &&, ;, | or cd) goes whole, in "
      "quotes, inside sh -c '...' (on Windows, powershell -Command \"...\"). Example: morvik vez porta-3000 -- sh "
      "-c 'npm run build && npm test'.");
}

// Lists the declared resources first, then those known only from the turn files. A missing or
// unreadable board does not end this text: it counts as declaring nothing, and resources in use or
// queued for are still shown.
Resultado<std::string> texto_dos_recursos(const std::filesystem::path& projeto, std::int64_t missao, std::int64_t agora,
                                          const ConfigVez& config) {
  const auto missao_lida = ler_missao(projeto, missao);
  if (!missao_lida) return std::unexpected(missao_lida.error());
  const auto* quadro = std::get_if<Quadro>(&missao_lida->quadro);
  // This local copy must outlive `listados`, which keeps pointers to its elements, and must not be
  // resized meanwhile.
  const std::vector<RecursoQ> declarados = quadro != nullptr ? quadro->recursos : std::vector<RecursoQ>{};
  const auto recursos = ler_recursos(projeto, config);
  if (!recursos) return std::unexpected(recursos.error());
  const auto& estados = recursos->estados;
  std::vector<std::string> nao_lidos = recursos->nao_lidos;
  // An unreadable .morvik hides the mission and the turn files alike: named once.
  if (missao_lida->nao_lida && std::ranges::find(nao_lidos, *missao_lida->nao_lida) == nao_lidos.end()) {
    nao_lidos.insert(nao_lidos.begin(), *missao_lida->nao_lida);
  }

  struct Listado {
    std::string nome;
    // Null for a resource that has turn files but is not in this mission's plan.
    const RecursoQ* declarado;
  };
  std::vector<Listado> listados;
  for (const auto& recurso : declarados) listados.push_back({recurso.nome, &recurso});
  for (const auto& estado : estados) {
    const bool declarado =
        std::any_of(declarados.begin(), declarados.end(), [&](const RecursoQ& r) { return r.nome == estado.nome; });
    // A resource outside the plan matters only while somebody holds it or waits for it; an idle
    // one is left off.
    if (!declarado && (estado.uso || !estado.fila.empty())) listados.push_back({estado.nome, nullptr});
  }

  std::vector<std::string> lines;
  if (listados.empty()) {
    lines.emplace_back(tr("Esta missão não declarou recursos.", "This mission declared no resources."));
  } else {
    lines.push_back(fmt::format(fmt::runtime(tr("Recursos da missão #{}", "Mission #{} resources")), missao));
  }
  for (const auto& listado : listados) {
    if (listado.declarado != nullptr) {
      lines.push_back(fmt::format(fmt::runtime(tr("- {} (simultâneas: {}): {}", "- {} (simultaneous: {}): {}")),
                                  listado.nome, listado.declarado->simultaneas, listado.declarado->descricao));
    } else {
      lines.push_back(fmt::format(fmt::runtime(tr("- {} (fora do plano)", "- {} (not in the plan)")), listado.nome));
    }
    // Stays null for a declared resource without turn files, which then shows as free and has no
    // queue to list.
    const EstadoRecurso* estado = nullptr;
    for (const auto& candidato : estados) {
      if (candidato.nome == listado.nome) estado = &candidato;
    }
    if (estado != nullptr && estado->uso) {
      lines.push_back(fmt::format(fmt::runtime(tr("  em uso por {} há {}: {}", "  in use by {} for {}: {}")),
                                  rotulo_da_tarefa(missao, estado->uso->missao, estado->uso->tarefa),
                                  duracao_curta(segundos_desde_ms(agora, estado->uso->desde_ms)),
                                  limpar_controles(estado->uso->comando)));
    } else {
      lines.push_back(std::string("  ") + tr("livre", "free"));
    }
    if (estado == nullptr) continue;
    // The queue is listed even when the resource shows as free, since tickets may be waiting with
    // no holder recorded.
    for (std::size_t i = 0; i < estado->fila.size(); ++i) {
      const auto& entrada = estado->fila[i];
      lines.push_back(fmt::format(fmt::runtime(tr("  fila: {} {}: {}", "  queue: {} {}: {}")), ordinal(i + 1),
                                  rotulo_da_tarefa(missao, entrada.senha.missao, entrada.senha.tarefa),
                                  limpar_controles(entrada.comando)));
    }
  }
  for (const auto& motivo : nao_lidos) lines.push_back(linha_de_nao_lido(motivo));
  // Ends each successful text, even one that lists no resource, so the reader always learns how to
  // ask for a turn.
  lines.push_back(
      std::string(tr("Para usar um recurso, peça a vez: morvik vez <recurso> -- <comando>. A espera pode ser "
                     "longa. Não mate nem relance o comando, e rode em segundo plano se o seu terminal "
                     "corta comandos demorados. ",
                     "To use a resource, ask for its turn: morvik vez <resource> -- <command>. The wait "
                     "can be long. Do not kill or relaunch the command, and run it in the background if "
                     "your terminal cuts off long commands. ")) +
      conselho_de_shell());
  return fmt::to_string(fmt::join(lines, "\n"));
}

}  // namespace morvik::coordenacao
