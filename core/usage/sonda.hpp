#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/pty/manager.hpp"
#include "core/usage/limites.hpp"
#include "core/usage/tela_sonda.hpp"

namespace morvik::usage {

// Claude Code redraws its usage screen while it reloads; the other CLIs are
// read as soon as their screen settles.
enum class TipoCli { claude_code, outro };

using TelaLida = std::expected<std::string, ErroSonda>;

// One agent CLI in a hidden terminal of its own (200 rows by 120 columns),
// kept running between readings: a reading types a slash command and returns
// the settled screen as text. Readings of one session are serialised; the
// session's terminals end with it. The pid file "<nome>.pid" in the working
// folder lets the next session of that name end a CLI this one left behind.
class SessaoSonda {
 public:
  SessaoSonda(TipoCli tipo, pty::PtyCommand comando, std::filesystem::path pasta, std::string nome);
  SessaoSonda(const SessaoSonda&) = delete;
  SessaoSonda& operator=(const SessaoSonda&) = delete;

  // "/usage", then the Escape key after a good reading.
  TelaLida ler_tela_uso(std::chrono::milliseconds limite);
  // The screens of the "/model" menu, one per down-arrow step until the
  // selection comes back round (or stops moving), joined by "\n\f\n".
  TelaLida sondar_lista_modelos(std::chrono::milliseconds limite);

  // The program the CLI starts from at its next start; a running CLI is left
  // alone. Waits for a reading in progress.
  void usar_programa(std::string programa);

  // From any thread, without waiting for a reading: ends the terminal (the
  // CLI given a few seconds to quit on the hang-up) and every reading, now
  // and later, with `sem_resposta`.
  void cancelar_sonda();
  // Waits for a reading in progress, then ends the CLI as closing its window
  // would, so the next reading starts it afresh.
  void fechar_terminal_sonda();

  const std::string& nome() const { return nome_; }
  const std::filesystem::path& arquivo_pid() const { return arquivo_pid_; }

 private:
  using Prazo = std::chrono::steady_clock::time_point;

  TelaLida probe_cli_screen(std::string_view comando, bool aguardar_recarga, Prazo prazo);
  TelaLida iniciar(Prazo prazo);
  bool aguardar_tela(std::uint64_t marca, std::uint64_t minimo, std::chrono::seconds quieto, Prazo prazo);
  std::string texto_tela_sonda();
  std::uint64_t bytes_recebidos();
  bool tela_pede_confianca();
  std::unexpected<ErroSonda> fechar_com(ErroSonda::Tipo tipo);
  void escrever_arquivo_pid();

  pty::PtyCommand comando_;  // guarded by sonda_mutex_
  std::filesystem::path pasta_;
  std::string nome_;
  std::filesystem::path arquivo_pid_;
  bool aguardar_recarga_;
  std::shared_ptr<TelaSonda> tela_;
  std::mutex sonda_mutex_;  // held for a whole reading
  std::atomic<bool> cancelada_{false};
  // Last, so its terminals and their threads end before the screen they feed.
  std::unique_ptr<pty::PtyManager> terminais_;
};

std::shared_ptr<SessaoSonda> nova_sonda(TipoCli tipo, pty::PtyCommand comando, std::filesystem::path pasta,
                                        std::string nome);

// The number of the menu entry marked "❯ N. ..." on a screen, the first one.
std::optional<std::uint32_t> numero_selecionado(std::string_view tela);

// Ends the CLI a pid file names when it is an orphan whose start time matches
// the one recorded there; a pid file naming a number is deleted either way.
void limpar_sobra_da_sonda(const std::filesystem::path& arquivo_pid);

}  // namespace morvik::usage
