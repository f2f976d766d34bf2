/*
 * Runs an interactive CLI in a hidden terminal and reads what it draws, to get its usage screen or
 * its model list. Each public read holds sonda_mutex_ for the whole probe and goes through
 * probe_cli_screen, which starts the CLI if needed, types a slash command and waits for the output
 * to settle. Terminal events update the shared tela_ under its own mutex and wake the waiting
 * probe. The CLI stays open between successful probes, while failures during a probe close it so
 * that the next one starts afresh. A pid file lets a later session end a CLI that was left behind.
 */
#include "core/usage/sonda.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "core/base/utf8.hpp"
#include "core/plataforma/processos.hpp"
#include "core/pty/tela.hpp"
#include "core/usage/linhas_tela.hpp"

namespace morvik::usage {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kColunas = 120;
constexpr std::uint16_t kLinhas = 200;
constexpr std::size_t kScrollback = 65'536;
constexpr std::string_view kEscape = "\x1b";
constexpr std::string_view kSetaAbaixo = "\x1b[B";
// Bounds the walk through the model menu, in case the selection never returns to where it began.
constexpr int kPassosDoMenu = 60;
// The CLI is hung up and given this long to quit by itself before it is
// killed: Claude Code counts a kill within ten seconds of its first screen as
// a failed start, warns of it in the user's next pane and, after two, turns
// its fullscreen renderer off on the machine.
constexpr auto kPrazoParaSair = 5s;

class ParserVt final : public ParserTela {
 public:
  ParserVt() : tela_(kColunas, kLinhas) {}
  void alimentar(std::string_view bytes) override { tela_.feed(bytes); }
  std::string texto() const override { return tela_.texto(); }

 private:
  pty::TelaTerminal tela_;
};

// A decimal number with an optional leading "+" that fits 32 bits.
std::optional<std::uint32_t> numero_32(std::string_view texto) {
  if (texto.starts_with('+')) texto.remove_prefix(1);
  std::uint32_t valor = 0;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  // from_chars stops at the first character it cannot use, so the end is compared too: "+12" gives
  // 12, but "12a" gives nothing.
  if (texto.empty() || erro != std::errc{} || fim != texto.data() + texto.size()) return std::nullopt;
  return valor;
}

bool contem(std::string_view texto, std::string_view parte) { return texto.find(parte) != std::string_view::npos; }

}  // namespace

// Finds the number of the entry the menu cursor stands on: "❯ 3. Name" gives 3. A marked line
// without a number before ". " is passed over, so a bare input prompt does not end the search.
std::optional<std::uint32_t> numero_selecionado(std::string_view tela) {
  constexpr std::string_view kMarca = "❯";
  for (std::string_view linha : linhas_da_tela(tela)) {
    const std::string_view aparada = trim_unicode_whitespace(linha);
    if (!aparada.starts_with(kMarca)) continue;
    const std::string_view resto =
        linha.substr(static_cast<std::size_t>(aparada.data() - linha.data()) + kMarca.size());
    const std::size_t ponto = resto.find(". ");
    if (ponto == std::string_view::npos) continue;
    if (auto n = numero_32(trim_unicode_whitespace(resto.substr(0, ponto)))) return n;
  }
  return std::nullopt;
}

void limpar_sobra_da_sonda(const std::filesystem::path& arquivo_pid) {
  std::ifstream in(arquivo_pid);
  if (!in) return;
  std::string primeira;
  std::string segunda;
  if (!std::getline(in, primeira)) return;
  const bool tem_segunda = static_cast<bool>(std::getline(in, segunda));
  const auto pid = numero_32(trim_unicode_whitespace(primeira));
  if (!pid) return;
  // The file is closed before removal because Windows can refuse to delete an open one. It goes
  // before the checks below, so a record that fails them is not tried again.
  in.close();
  std::error_code ignorado;
  std::filesystem::remove(arquivo_pid, ignorado);

  // Pids up to 4 belong to the system; a pid above the signed range names no process.
  if (*pid < 5 || *pid > static_cast<std::uint32_t>(INT32_MAX)) return;
  // A process is only known to be ours by the start time recorded beside its
  // pid: without one, a reused pid could name anyone's process.
  if (!tem_segunda) return;
  const std::string inicio(trim_unicode_whitespace(segunda));
  if (inicio.empty()) return;
  const auto processos = plataforma::list_processes();
  if (!processos) return;
  const auto alvo = std::find_if(processos->begin(), processos->end(),
                                 [&](const plataforma::ProcessInfo& p) { return p.pid == *pid; });
  // A start time that differs means the pid now belongs to another process, which must be left
  // alone.
  if (alvo == processos->end() || alvo->start_time != inicio) return;
  // A CLI whose parent still runs belongs to a live program. An orphan here is
  // adopted by init, so pid 1 as parent counts as none.
  const bool pai_vivo = alvo->parent_pid > 1 &&
                        std::any_of(processos->begin(), processos->end(),
                                    [&](const plataforma::ProcessInfo& p) { return p.pid == alvo->parent_pid; });
  if (pai_vivo) return;
  // A tree already gone needs no kill.
  (void)plataforma::kill_process_tree(static_cast<std::int32_t>(*pid));
}

// The pid file's path is built from the members, as the parameters have been moved from by then.
// The leftover of an earlier session is dealt with here, before a new CLI can overwrite its pid
// file. The event callback holds its own share of the screen state and not this object, so the
// state lives as long as the callback does.
SessaoSonda::SessaoSonda(TipoCli tipo, pty::PtyCommand comando, std::filesystem::path pasta, std::string nome)
    : comando_(std::move(comando)),
      pasta_(std::move(pasta)),
      nome_(std::move(nome)),
      arquivo_pid_(pasta_ / (nome_ + ".pid")),
      aguardar_recarga_(tipo == TipoCli::claude_code),
      tela_(std::make_shared<TelaSonda>(std::make_unique<ParserVt>(), std::chrono::steady_clock::now())) {
  limpar_sobra_da_sonda(arquivo_pid_);
  terminais_ = std::make_unique<pty::PtyManager>(
      [tela = tela_](pty::PtyEvent evento) { registrar_evento_sonda(*tela, std::move(evento)); }, kScrollback);
}

std::shared_ptr<SessaoSonda> nova_sonda(TipoCli tipo, pty::PtyCommand comando, std::filesystem::path pasta,
                                        std::string nome) {
  return std::make_shared<SessaoSonda>(tipo, std::move(comando), std::move(pasta), std::move(nome));
}

TelaLida SessaoSonda::ler_tela_uso(std::chrono::milliseconds limite) {
  std::lock_guard lock(sonda_mutex_);
  auto tela = probe_cli_screen("/usage", aguardar_recarga_, std::chrono::steady_clock::now() + limite);
  // Leaving the screen is a courtesy; the next probe starts from any screen.
  if (tela) (void)terminais_->write_terminal(nome_, kEscape);
  return tela;
}

// Steps down the menu one entry at a time and keeps the screen after each step, since a long menu
// may show only some entries at once. The walk ends when the selection has wrapped round to its
// starting entry, when the menu stops reacting, or after kPassosDoMenu steps. The screens are
// returned in the order seen, overlaps included, with a form feed on a line of its own between
// them.
TelaLida SessaoSonda::sondar_lista_modelos(std::chrono::milliseconds limite) {
  std::lock_guard lock(sonda_mutex_);
  const Prazo prazo = std::chrono::steady_clock::now() + limite;
  auto primeira = probe_cli_screen("/model", false, prazo);
  if (!primeira) return primeira;
  const auto numero_inicial = numero_selecionado(*primeira);
  if (!numero_inicial || *numero_inicial == 0) return fechar_com(ErroSonda::Tipo::sem_resposta);

  std::vector<std::string> telas{std::move(*primeira)};
  std::uint32_t anterior = *numero_inicial;
  bool deu_volta = false;
  for (int passo = 0; passo < kPassosDoMenu; ++passo) {
    // Counted before the key is sent, so that a quick redraw is not missed.
    const std::uint64_t marca = bytes_recebidos();
    if (!terminais_->write_terminal(nome_, kSetaAbaixo)) return fechar_com(ErroSonda::Tipo::sem_resposta);
    if (!aguardar_tela(marca, 1, 0s, std::min(prazo, std::chrono::steady_clock::now() + 3s))) {
      // Silence alone means the menu's end; an expired deadline or a vanished terminal is a
      // failure, and the screens gathered so far are dropped.
      if (std::chrono::steady_clock::now() >= prazo || !terminais_->terminal_exists(nome_)) {
        return fechar_com(ErroSonda::Tipo::sem_resposta);
      }
      break;  // the menu stopped moving: its last entry
    }
    std::string tela = texto_tela_sonda();
    const auto numero = numero_selecionado(tela);
    if (!numero) return fechar_com(ErroSonda::Tipo::sem_resposta);
    telas.push_back(std::move(tela));
    // A smaller number means the selection wrapped to the top. Starting at 3 of 5, the walk sees
    // 4, 5, 1, 2, 3: the drop to 1 sets deu_volta, and reaching 3 again stops it. Starting at 1,
    // the drop itself already lands on the start and ends the walk at once.
    if (*numero < anterior) {
      deu_volta = true;
      if (*numero >= *numero_inicial) break;
    } else if (deu_volta && *numero >= *numero_inicial) {
      break;
    }
    anterior = *numero;
  }
  // Leaving the screen is a courtesy; the next probe starts from any screen.
  (void)terminais_->write_terminal(nome_, kEscape);
  std::string juntas;
  for (std::size_t i = 0; i < telas.size(); ++i) {
    if (i > 0) juntas += "\n\f\n";
    juntas += telas[i];
  }
  return juntas;
}

// Takes effect at the next start, since iniciar copies comando_; a CLI already running keeps its
// program.
void SessaoSonda::usar_programa(std::string programa) {
  std::lock_guard lock(sonda_mutex_);
  comando_.program = std::move(programa);
}

// Does not take sonda_mutex_, because a running probe holds it until it ends and the cancel would
// have to wait. The flag is set before the terminals close so that later probes fail at their
// first check, and the notification wakes a probe waiting in aguardar_tela.
void SessaoSonda::cancelar_sonda() {
  cancelada_ = true;
  terminais_->close_all_terminals();
  std::lock_guard lock(tela_->mutex);
  tela_->encerrada = true;
  tela_->mudou.notify_all();
}

void SessaoSonda::fechar_terminal_sonda() {
  std::lock_guard lock(sonda_mutex_);
  terminais_->close_terminal(nome_);
}

TelaLida SessaoSonda::probe_cli_screen(std::string_view comando, bool aguardar_recarga, Prazo prazo) {
  if (cancelada_) return std::unexpected(ErroSonda{ErroSonda::Tipo::sem_resposta, std::nullopt});
  if (!terminais_->terminal_exists(nome_)) {
    if (auto falhou = iniciar(prazo); !falhou) return falhou;
  }
  // Checked before typing, as the keys would otherwise go to the trust question instead of the
  // command line.
  if (tela_pede_confianca()) return fechar_com(ErroSonda::Tipo::pasta_nao_confiavel);

  // Taken before the command is typed, so its echo and the menu it opens count towards the 64
  // bytes that must be exceeded below.
  const std::uint64_t marca = bytes_recebidos();
  if (!terminais_->write_terminal(nome_, comando)) return fechar_com(ErroSonda::Tipo::sem_resposta);
  // The CLI shows its command menu as the text is typed; Enter too soon is lost.
  std::this_thread::sleep_for(300ms);
  if (tela_pede_confianca()) return fechar_com(ErroSonda::Tipo::pasta_nao_confiavel);
  if (!terminais_->write_terminal(nome_, "\r")) return fechar_com(ErroSonda::Tipo::sem_resposta);
  if (!aguardar_tela(marca, 64, 0s, prazo)) return fechar_com(ErroSonda::Tipo::sem_resposta);

  std::string tela = texto_tela_sonda();
  if (aguardar_recarga) {
    // Each turn waits for new output and then for quiet. If the deadline passes first, the last
    // screen is returned as it stands, even if it still says it is loading.
    while ((contem(tela, "Refreshing") || contem(tela, "Loading")) && std::chrono::steady_clock::now() < prazo) {
      const bool assentou = aguardar_tela(bytes_recebidos(), 0, 0s, prazo);
      tela = texto_tela_sonda();
      if (!assentou) break;
    }
  }
  if (contem(tela, "trust this folder")) return fechar_com(ErroSonda::Tipo::pasta_nao_confiavel);
  return tela;
}

// Starts the CLI and waits for its first screen; the error, or an empty text.
TelaLida SessaoSonda::iniciar(Prazo prazo) {
  {
    // A new process gets an empty screen, so text left by the previous one cannot be taken for its
    // output.
    std::lock_guard lock(tela_->mutex);
    tela_->parser = std::make_unique<ParserVt>();
    tela_->encerrada = false;
  }
  std::error_code ignorado;
  std::filesystem::create_directories(pasta_, ignorado);

  pty::PtySpawnRequest pedido;
  pedido.cwd = pasta_;
  pedido.command = comando_;
  pedido.cols = kColunas;
  pedido.rows = kLinhas;
  pedido.hang_up_grace = kPrazoParaSair;
  if (auto iniciado = terminais_->spawn_terminal(nome_, std::move(pedido)); !iniciado) {
    const bool nao_encontrado = iniciado.error().kind() == pty::PtyError::Kind::not_found;
    return std::unexpected(
        ErroSonda{nao_encontrado ? ErroSonda::Tipo::nao_instalado : ErroSonda::Tipo::sem_resposta, std::nullopt});
  }
  // A cancel may have closed all terminals just before this one was spawned, so the flag is read
  // again.
  if (cancelada_) return fechar_com(ErroSonda::Tipo::sem_resposta);
  escrever_arquivo_pid();
  if (!aguardar_tela(0, 0, 2s, prazo)) return fechar_com(ErroSonda::Tipo::sem_resposta);
  return std::string();
}

// Writes the two lines that limpar_sobra_da_sonda reads: the pid, then the process's start time.
// When the start time cannot be had, only the pid is written, and a later cleanup removes the file
// without killing anything.
void SessaoSonda::escrever_arquivo_pid() {
  const auto pid = terminais_->terminal_pid(nome_);
  if (!pid) return;
  std::string conteudo = std::to_string(*pid);
  if (const auto inicio = plataforma::process_start_time(*pid)) conteudo += "\n" + *inicio;
  std::ofstream out(arquivo_pid_, std::ios::binary | std::ios::trunc);
  out << conteudo;
}

// Waits until more than minimo bytes have come since marca and the output has then been quiet for
// quieto plus 500 ms; the 2 s passed by iniciar make 2.5 s. It returns false at the deadline, or
// once the session has ended and its terminal is gone. The conditions are checked again after each
// wake-up, so an early or spurious one does no harm.
bool SessaoSonda::aguardar_tela(std::uint64_t marca, std::uint64_t minimo, std::chrono::seconds quieto, Prazo prazo) {
  const auto silencio = quieto + 500ms;
  std::unique_lock lock(tela_->mutex);
  while (true) {
    if (tela_->encerrada && !terminais_->terminal_exists(nome_)) return false;
    const bool chegou = tela_->bytes_recebidos > marca + minimo;
    const auto assentada = tela_->ultima_saida + silencio;
    const auto agora = std::chrono::steady_clock::now();
    if (chegou && agora >= assentada) return true;
    if (agora >= prazo) return false;
    // Before enough output has come, only the deadline matters; afterwards the wait ends at the
    // quiet moment if that is sooner. New output moves that moment, so it is worked out again on
    // each turn.
    tela_->mudou.wait_until(lock, chegou ? std::min(prazo, assentada) : prazo);
  }
}

std::string SessaoSonda::texto_tela_sonda() {
  std::lock_guard lock(tela_->mutex);
  return tela_->parser ? tela_->parser->texto() : std::string();
}

std::uint64_t SessaoSonda::bytes_recebidos() {
  std::lock_guard lock(tela_->mutex);
  return tela_->bytes_recebidos;
}

bool SessaoSonda::tela_pede_confianca() { return contem(texto_tela_sonda(), "trust this folder"); }

// Closing the terminal makes the next probe find none and start a new CLI, instead of typing into
// a screen in an unknown state.
std::unexpected<ErroSonda> SessaoSonda::fechar_com(ErroSonda::Tipo tipo) {
  terminais_->close_terminal(nome_);
  return std::unexpected(ErroSonda{tipo, std::nullopt});
}

}  // namespace morvik::usage
