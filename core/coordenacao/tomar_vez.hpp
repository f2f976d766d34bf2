#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "core/base/pasta_guardada.hpp"
#include "core/base/unique_fd.hpp"
#include "core/coordenacao/identidade.hpp"
#include "core/coordenacao/vez_arquivos.hpp"

namespace morvik::coordenacao {

// A failure while taking a turn; `tipo` groups repeated failures of one kind
// (the system's error number, or a kind of our own below zero). A refusal
// (a link on the way to the turn files) means the project cannot be trusted
// with the command either.
struct ErroVez {
  std::string texto;
  int tipo = 0;
  bool recusa = false;
};

// The process's own ticket and its request record, in the queue folder.
struct SenhaTravada {
  PastaGuardada fila;
  std::string senha;
  std::string pedido;

  // Removes the request record, then the ticket; errors ignored.
  void liberar() const;
};

// A held turn: both files stay exclusively locked until released.
struct VezObtida {
  PastaGuardada recursos;
  std::string nome_do_uso;
  SenhaTravada senha;
  UniqueFd trava;
  UniqueFd handle_senha;
};

// Retry state shared by the ticket creation and the opening of the lock file.
struct TentativasVez {
  std::optional<std::chrono::steady_clock::time_point> ultimo_aviso;
  std::uint32_t repeticoes = 0;
  std::optional<int> ultimo_tipo;
};

// One failed set-up step: true to give up (the tenth failure in a row of one
// kind), false to retry; warns on stderr at most once per
// `config.intervalo_aviso`.
bool falha_ao_preparar(TentativasVez& tentativas, const std::string& recurso, const ErroVez& erro,
                       const ConfigVez& config);

// Queues for the resource, waits for the head of the queue and the lock file,
// and records the caller as holder. Prints a status line on stderr at most
// once a minute while waiting. Never times out.
std::expected<VezObtida, ErroVez> acquire_resource_turn(const IdentidadeTarefa& identidade, const std::string& recurso,
                                                        const std::string& comando, const ConfigVez& config);

// The waiting line for the resource, as the queue shows it now.
std::string linha_de_espera(const PastaGuardada& recursos, const std::string& recurso, const std::vector<Senha>& vivas,
                            const Senha& propria, std::int64_t missao_propria, std::uint64_t agora_ms);

// Milliseconds since the epoch, 0 before it.
std::uint64_t agora_em_ms();

// Writes one line and a line feed to stderr; a failed write is ignored.
void escrever_linha_de_erro(std::string_view linha);

}  // namespace morvik::coordenacao
