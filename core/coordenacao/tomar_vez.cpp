/*
 * Takes a turn on a shared resource through files: a locked ticket gives a place in the queue, and
 * a second lock, on the resource's own file, grants the turn. acquire_resource_turn first wins
 * back the place of a dead run of the same task, then creates its ticket, and polls until no live
 * ticket is older and the resource lock is free. It then writes the use record, from which other
 * waiters build their status line. Ticket creation and the opening of the lock file share one
 * retry state. The turn lasts as long as the returned handles stay open, so the caller must keep
 * them.
 */
#include "core/coordenacao/tomar_vez.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fmt/format.h>

#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/coordenacao/estado_recurso.hpp"
#include "core/coordenacao/pastas.hpp"
#include "core/coordenacao/textos.hpp"

namespace morvik::coordenacao {
namespace {

// Our own kind: the ticket keeps vanishing between its creation and its lock.
constexpr int kSenhaApagada = -1;
// The guarded folder's failures, which carry no error number.
constexpr int kFalhaDoSistema = -2;
constexpr int kRecusa = -3;

ErroVez erro_do_sistema(std::error_code error) { return {erro_io_para_texto(error), error.value()}; }
// Failures of this type share one kind, so two different ones in a row still count together
// towards the limit in falha_ao_preparar.
ErroVez erro_do_sistema(const Erro& erro) { return {erro.texto, kFalhaDoSistema}; }
// The flag makes callers stop at once instead of retrying.
ErroVez recusa(const Erro& erro) { return {erro.texto, kRecusa, true}; }

// Removes the dead tickets of the caller's own task that are still within the
// guard, so that a run killed and started again keeps its place; gives the
// oldest queue time so removed.
std::optional<std::uint64_t> reclamar_senhas_da_tarefa(const PastaGuardada& fila, const IdentidadeTarefa& identidade,
                                                       const ConfigVez& config) {
  // Stays empty when nothing is won back, and the caller then queues with the present time. With
  // several dead tickets, say from 5000 and 3000, the result is 3000.
  std::optional<std::uint64_t> desde;
  const auto entradas = fila.listar("");
  if (!entradas || !*entradas) return desde;
  for (const auto& entrada : **entradas) {
    const std::filesystem::path nome = entrada.nome;
    if (entrada.tipo != TipoDeEntrada::arquivo || nome.extension() != ".senha") continue;
    const auto senha = ler_nome_da_senha(utf8_lossy(nome.stem().native()));
    if (!senha || senha->missao != identidade.missao || senha->tarefa != identidade.tarefa) continue;
    auto estado = testar_trava(fila, nome);
    // A ticket that is still locked belongs to a living run of the same task and keeps its own
    // place.
    if (!std::holds_alternative<Livre>(estado)) continue;
    const auto idade = idade_do_arquivo(fila, nome);
    std::get<Livre>(estado).handle.reset();
    if (!idade || *idade >= config.guarda) continue;
    // The place passes on only if remover reports that it removed the ticket; one that vanished in
    // the meantime gives nothing.
    const auto removida = fila.remover(nome);
    if (!removida || !*removida) continue;
    desde = desde ? std::min(*desde, senha->desde_ms) : senha->desde_ms;
    (void)fila.remover(nome_da_senha(*senha, "json"));
  }
  return desde;
}

// Temporaries of holder records whose writers died before their rename.
void limpar_temporarios_de_uso(const PastaGuardada& recursos, const std::string& recurso, const ConfigVez& config) {
  const std::string prefixo = "." + nome_do_uso(recurso) + ".";
  // A young temporary may belong to a writer about to rename it, so the limit never drops below a
  // minute: a guard of 10 s gives 60 s, one of 5 min stays 5 min.
  const auto limite = std::max(config.guarda, milliseconds(60000));
  const auto entradas = recursos.listar("");
  if (!entradas || !*entradas) return;
  for (const auto& entrada : **entradas) {
    if (entrada.tipo != TipoDeEntrada::arquivo || !entrada.nome.starts_with(prefixo) ||
        !entrada.nome.ends_with(".tmp")) {
      continue;
    }
    const auto idade = idade_do_arquivo(recursos, entrada.nome);
    // A stale use record that cannot be removed now ages out again next time.
    if (idade && *idade > limite) (void)recursos.remover(entrada.nome);
  }
}

// A failed opening of a turn file is final when a link lies on its way.
ErroVez erro_ao_abrir(const PastaGuardada& pasta, const std::filesystem::path& nome, const Erro& erro) {
  // The way is examined only after the opening has failed, and the link's error then replaces the
  // original one.
  if (auto sem = sem_link(pasta, nome); !sem) return recusa(sem.error());
  return erro_do_sistema(erro);
}

// After tentar_de_novo the caller counts the failure and tries again; after final it gives up
// without counting. Both leave the reason in `erro`, and only pronta fills the handle.
enum class Criacao { pronta, tentar_de_novo, final };

// Creates the ticket under its ".nova" name, locks it and renames it, so no
// other process ever sees an unlocked ticket of a living owner (except in the
// fallback, which the grace period covers).
Criacao criar_senha(const SenhaTravada& senha, const std::string& nova, UniqueFd& handle, ErroVez& erro) {
  // If another process holds the lock at that moment, a second call waits for it, so a brief
  // holder does not make the creation fail.
  const auto lock_exclusively = [](int fd) {
    auto error = travar(fd, true, false);
    if (error && travada_por_outro(error)) error = travar(fd, true, true);
    return error;
  };
  const auto& fila = senha.fila;
  auto aberta = abrir_para_travar(fila, nova, true);
  if (!aberta) {
    erro = erro_ao_abrir(fila, nova, aberta.error());
    return erro.recusa ? Criacao::final : Criacao::tentar_de_novo;
  }
  if (const auto error = lock_exclusively(aberta->get())) {
    aberta->reset();
    // The lock's failure is what counts; a ticket left behind ages out.
    (void)fila.remover(nova);
    erro = erro_do_sistema(error);
    return Criacao::final;
  }
  // The lock belongs to the open file and not to its name, so it survives the rename.
  if (fila.renomear(nova, senha.senha)) {
    handle = std::move(*aberta);
    return Criacao::pronta;
  }
  aberta->reset();
  // A ticket left behind ages out in the next clean-up.
  (void)fila.remover(nova);
  // Fallback when the rename fails: the ticket is created under its final name. Between opening
  // and locking it is visible without a lock, and a clean-up may remove it, hence the check after
  // locking and the five attempts.
  for (int tentativa = 0; tentativa < 5; ++tentativa) {
    auto direta = abrir_para_travar(fila, senha.senha, true);
    if (!direta) {
      erro = erro_ao_abrir(fila, senha.senha, direta.error());
      return erro.recusa ? Criacao::final : Criacao::tentar_de_novo;
    }
    if (const auto error = lock_exclusively(direta->get())) {
      direta->reset();
      // The lock's failure is what counts; a ticket left behind ages out.
      (void)fila.remover(senha.senha);
      erro = erro_do_sistema(error);
      return Criacao::final;
    }
    // A lock on a deleted file is worth nothing here, since others find tickets by name. A failed
    // lookup counts as missing too.
    if (const auto entrada = fila.entrada(senha.senha); entrada && *entrada) {
      handle = std::move(*direta);
      return Criacao::pronta;
    }
  }
  erro = {tr("a senha foi apagada antes de ser travada, repetidas vezes",
             "the ticket was removed before it could be locked, repeatedly"),
          kSenhaApagada};
  return Criacao::tentar_de_novo;
}

// Rounds down, and from one hour on keeps the minutes even when they are zero: 7500000 ms gives "2
// h 5 min", 3600000 ms gives "1 h 0 min".
std::string duracao_da_posse(std::uint64_t ms) {
  if (ms < 60000) return fmt::format("{} s", ms / 1000);
  if (ms < 3600000) return fmt::format("{} min", ms / 60000);
  return fmt::format("{} h {} min", ms / 3600000, (ms % 3600000) / 60000);
}

}  // namespace

// Works on names only. Whoever holds the ticket's handle has to close it separately.
void SenhaTravada::liberar() const {
  // Files left behind age out in the next clean-up.
  (void)fila.remover(pedido);
  (void)fila.remover(senha);
}

// Uses the system clock because the value goes into tickets and records that other processes
// compare with their own time. The clamp keeps a negative count from wrapping in the unsigned
// type.
std::uint64_t agora_em_ms() {
  const auto ms = std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return ms.count() < 0 ? 0 : static_cast<std::uint64_t>(ms.count());
}

void escrever_linha_de_erro(std::string_view linha) {
  std::string out(linha);
  out += '\n';
  std::string_view rest = out;
  // A write may take only part of the line, so the loop goes on from the first unwritten byte. An
  // interrupted call is repeated; any other failure, or a write of zero bytes, ends it.
  while (!rest.empty()) {
    const ssize_t n = write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool falha_ao_preparar(TentativasVez& tentativas, const std::string& recurso, const ErroVez& erro,
                       const ConfigVez& config) {
  if (tentativas.ultimo_tipo && *tentativas.ultimo_tipo == erro.tipo) {
    tentativas.repeticoes += 1;
    if (tentativas.repeticoes > 9) return true;
  } else {
    // Another kind of failure starts again at 1, but the time of the last warning stays, so
    // changing kinds does not bring warnings closer together.
    tentativas.ultimo_tipo = erro.tipo;
    tentativas.repeticoes = 1;
  }
  const auto agora = config.relogio->steady_now();
  if (tentativas.ultimo_aviso && agora - *tentativas.ultimo_aviso < config.intervalo_aviso) return false;
  escrever_linha_de_erro(fmt::format(fmt::runtime(tr("{}: não foi possível preparar a vez ({}); tentando de novo",
                                                     "{}: could not set up the turn ({}); trying again")),
                                     recurso, erro.texto));
  tentativas.ultimo_aviso = agora;
  return false;
}

std::string linha_de_espera(const PastaGuardada& recursos, const std::string& recurso, const std::vector<Senha>& vivas,
                            const Senha& propria, std::int64_t missao_propria, std::uint64_t agora_ms) {
  const std::optional<Uso> uso = ler_uso(recursos, recurso);
  // The times are not compared, because the ticket carries when the process queued and the record
  // when it got the turn.
  const auto holds = [&](const Senha& s) {
    return uso && s.missao == uso->missao && s.tarefa == uso->tarefa && s.pid == uso->pid;
  };
  // A use record counts only while its holder still has a live ticket.
  const Uso* dono = std::any_of(vivas.begin(), vivas.end(), holds) ? &*uso : nullptr;
  const auto is_dono = [&](const Senha& s) { return dono && holds(s); };
  // Counts the tickets ahead of ours, leaving out the holder, who no longer waits. With the holder
  // at 1, another waiter at 2 and ourselves at 3, the position is 2.
  std::uint64_t posicao = 1;
  for (const auto& senha : vivas) {
    if (senha < propria && !is_dono(senha)) ++posicao;
  }
  const std::string posicao_texto = is_english() ? fmt::format("you are {} in line", ordinal(posicao))
                                                 : fmt::format("você está na {}ª posição da fila", posicao);
  if (!dono) {
    return fmt::format(fmt::runtime(tr("{}: aguardando a vez; {}", "{}: waiting for the turn; {}")), recurso,
                       posicao_texto);
  }
  std::string quem = dono->tarefa == 0 ? std::string(tr("pela consolidação", "by the consolidation"))
                                       : fmt::format(fmt::runtime(tr("pela tarefa #{}", "by task #{}")), dono->tarefa);
  if (dono->missao != missao_propria) {
    quem += fmt::format(fmt::runtime(tr(" da missão #{}", " of mission #{}")), dono->missao);
  }
  // If the clock went back after the holder's record was written, the time counts as 0 instead of
  // wrapping to a huge number.
  const std::uint64_t ms = agora_ms > dono->desde_ms ? agora_ms - dono->desde_ms : 0;
  return fmt::format(fmt::runtime(tr("{} em uso {} ({}) há {}; {}", "{} in use {} ({}) for {}; {}")), recurso, quem,
                     dono->comando, duracao_da_posse(ms), posicao_texto);
}

std::expected<VezObtida, ErroVez> acquire_resource_turn(const IdentidadeTarefa& identidade, const std::string& recurso,
                                                        const std::string& comando, const ConfigVez& config) {
  const auto projeto = PastaGuardada::abrir(identidade.projeto);
  if (!projeto) return std::unexpected(erro_do_sistema(projeto.error()));
  const auto nome_dos_recursos = std::filesystem::path(".morvik") / "recursos";
  const auto aberta = abrir_subpasta(*projeto, nome_dos_recursos, true);
  if (!aberta) return std::unexpected(erro_ao_abrir(*projeto, nome_dos_recursos, aberta.error()));
  const PastaGuardada& recursos = **aberta;
  const auto fila_aberta = abrir_subpasta(recursos, nome_da_fila(recurso), true);
  if (!fila_aberta) return std::unexpected(erro_ao_abrir(recursos, nome_da_fila(recurso), fila_aberta.error()));
  const PastaGuardada& fila = **fila_aberta;
  // Written only when the lookup worked and found nothing, so an existing file is left as it is.
  if (const auto ignorar = recursos.entrada(".gitignore"); ignorar && !*ignorar) {
    // Without it git only lists the queue files; the turn works the same.
    (void)recursos.gravar(".gitignore", "*\n");
  }

  // Must run before our own ticket is made, since the time it returns becomes part of that
  // ticket's name.
  const auto reclamado = reclamar_senhas_da_tarefa(fila, identidade, config);
  // A run killed after queueing at 1000 and started again at 9000 gets 1000 back, and so stays
  // ahead of a ticket from 5000. The process number is the new one.
  const Senha propria{reclamado.value_or(agora_em_ms()), identidade.missao, identidade.tarefa,
                      static_cast<std::uint32_t>(getpid())};
  const SenhaTravada senha{fila, nome_da_senha(propria, "senha"), nome_da_senha(propria, "json")};
  // The request text only describes the turn to whoever lists the queue.
  (void)fila.gravar(senha.pedido, pedido_para_texto(Pedido{comando}));

  TentativasVez tentativas;
  UniqueFd handle_senha;
  const auto nova = nome_da_senha(propria, "nova");
  while (true) {
    ErroVez erro;
    const auto criada = criar_senha(senha, nova, handle_senha, erro);
    if (criada == Criacao::pronta) break;
    if (criada == Criacao::final || falha_ao_preparar(tentativas, recurso, erro, config)) {
      senha.liberar();
      return std::unexpected(erro);
    }
    std::this_thread::sleep_for(config.passo);
  }
  // The ticket exists now, so opening the lock file gets its own count of ten. The time of the
  // last warning is kept on purpose, to go on spacing the warnings.
  tentativas.repeticoes = 0;
  tentativas.ultimo_tipo.reset();
  auto ultima_renovacao = config.relogio->steady_now();
  std::optional<std::chrono::steady_clock::time_point> ultima_linha;
  // Lives outside the loop so that the lock file, once open, is used again on later passes.
  UniqueFd trava;
  // Closes both handles before the files are removed, so giving up leaves no lock behind.
  const auto desistir = [&](ErroVez erro) {
    trava.reset();
    handle_senha.reset();
    senha.liberar();
    return std::unexpected(std::move(erro));
  };

  while (true) {
    const auto vivas = listar_recurso(fila, config, true);
    // A failed listing is passed on as a refusal and ends the wait without a retry.
    if (!vivas) return desistir(recusa(vivas.error()));
    limpar_temporarios_de_uso(recursos, recurso, config);
    // Our own ticket is not older than itself, so it does not block us.
    const bool ninguem_a_frente =
        std::none_of(vivas->begin(), vivas->end(), [&](const Senha& s) { return s < propria; });
    if (ninguem_a_frente) {
      bool tentar = true;
      if (!trava.valid()) {
        auto aberta_trava = abrir_para_travar(recursos, nome_da_trava(recurso), true);
        if (aberta_trava) {
          trava = std::move(*aberta_trava);
          tentativas.repeticoes = 0;
          tentativas.ultimo_tipo.reset();
        } else if (auto erro = erro_ao_abrir(recursos, nome_da_trava(recurso), aberta_trava.error());
                   erro.recusa || falha_ao_preparar(tentativas, recurso, erro, config)) {
          return desistir(std::move(erro));
        } else {
          tentar = false;
        }
      }
      if (tentar) {
        // Being first is not enough: a place won back may be older than the ticket of the process
        // now holding the resource. The attempt does not wait, so the loop can go on printing
        // status lines and refreshing the ticket.
        const auto travado = travar(trava.get(), true, false);
        // The record is written only under the lock, with the time the turn began. A failed write
        // is ignored, as the lock alone carries the turn.
        if (!travado) {
          (void)recursos.gravar(nome_do_uso(recurso), uso_para_texto(Uso{identidade.missao, identidade.tarefa,
                                                                         propria.pid, agora_em_ms(), comando}));
          return VezObtida{recursos, nome_do_uso(recurso), senha, std::move(trava), std::move(handle_senha)};
        }
        // Held by another means another pass; any other lock error ends the wait.
        if (!travada_por_outro(travado)) return desistir(erro_do_sistema(travado));
      }
    }
    const auto agora = config.relogio->steady_now();
    // With no line printed yet the condition holds, so the first pass that has to wait reports at
    // once.
    if (!ultima_linha || agora - *ultima_linha >= config.intervalo_aviso) {
      escrever_linha_de_erro(linha_de_espera(recursos, recurso, *vivas, propria, identidade.missao, agora_em_ms()));
      ultima_linha = agora;
    }
    // The ticket's age then counts from the last refresh. If this process is killed after a long
    // wait, a new run can still find the ticket within the guard and win its place back.
    if (agora - ultima_renovacao >= config.renovacao) {
      renovar_modificacao(handle_senha.get());
      ultima_renovacao = agora;
    }
    std::this_thread::sleep_for(config.passo);
  }
}

}  // namespace morvik::coordenacao
