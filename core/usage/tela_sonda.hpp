#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/base/clock.hpp"
#include "core/pty/manager.hpp"

namespace morvik::usage {

// The terminal-screen parser a probe reads its screen from (200 rows by 120
// columns, no scrollback); the limits code supplies it.
class ParserTela {
 public:
  virtual ~ParserTela() = default;
  virtual void alimentar(std::string_view bytes) = 0;
  // The visible screen as lines of text.
  virtual std::string texto() const = 0;
};

// The screen of a probe session, shared by the session and its terminal's
// event callback. Every field is guarded by `mutex`; the probe waits on
// `mudou`, which every event notifies.
struct TelaSonda {
  TelaSonda(std::unique_ptr<ParserTela> parser_inicial, std::chrono::steady_clock::time_point criada)
      : parser(std::move(parser_inicial)), ultima_saida(criada) {}

  std::mutex mutex;
  std::condition_variable mudou;
  std::unique_ptr<ParserTela> parser;
  std::chrono::steady_clock::time_point ultima_saida;
  std::uint64_t bytes_recebidos = 0;  // since creation, never reset
  bool encerrada = false;             // the terminal ended or the session was cancelled
};

// The probe terminal's event callback: output is fed to the parser, counted
// in bytes and stamps the last-output instant (read after feeding); an exit
// marks the screen ended. Every event wakes the waiting probe. Takes no lock
// but the screen's.
void registrar_evento_sonda(TelaSonda& tela, pty::PtyEvent evento, const Clock& relogio = system_clock());

}  // namespace morvik::usage
