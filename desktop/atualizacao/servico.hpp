#pragma once
// The update service: the status the UI shows, the rules by which an offer is
// made, changed and withdrawn, and the installation the user starts. The
// updater behind it is reached only through `Atualizador`.
//
// Locks: the status lock here, then the updater's own (taken inside
// `tomar_pendente`/`descartar_pendente`), never the other way round. Neither
// is held across a network operation or an announcement.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/base/erro.hpp"
#include "core/base/evento.hpp"
#include "core/base/json.hpp"

namespace morvik::atualizacao {

enum class SituacaoAtualizacao { nenhuma, disponivel, baixando, falhou };

struct StatusAtualizacao {
  SituacaoAtualizacao situacao = SituacaoAtualizacao::nenhuma;
  std::optional<std::string> versao;
  std::optional<std::string> notas;
  std::optional<std::string> erro;

  bool operator==(const StatusAtualizacao&) const = default;
};

// A release the endpoint offers.
struct Oferta {
  std::string versao;
  std::optional<std::string> notas;
};

class Atualizador {
 public:
  virtual ~Atualizador() = default;
  // Asks the endpoint for a newer release: an error text, nothing, or the
  // offer; a found release is kept as `encontrada`.
  virtual Resultado<std::optional<Oferta>> verificar() = 0;
  // Adopts the last found release for installation (nothing when none).
  virtual void tomar_pendente() = 0;
  // Forgets both the found and the adopted release.
  virtual void descartar_pendente() = 0;
  // Downloads and installs the adopted release; on success the process is
  // handed over and a caller normally never sees it return.
  virtual Resultado<void> baixar_e_instalar() = 0;
};

inline constexpr Evento<StatusAtualizacao> kEventoAtualizacao{"atualizacao-mudou"};
inline constexpr const char* kSemAtualizacao = "Não há atualização para instalar.";
inline constexpr const char* kJaInstalando = "A atualização já está sendo instalada.";
inline constexpr const char* kFalhaInstalar = "Não foi possível instalar a atualização. Tente de novo em instantes.";

// Shared by the application state, the update thread and the install command.
class ServicoAtualizacao {
 public:
  // Without an updater (a build with no endpoint) nothing is ever offered.
  explicit ServicoAtualizacao(std::unique_ptr<Atualizador> atualizador = nullptr);

  Atualizador* atualizador() const { return atualizador_.get(); }
  std::mutex& trava() { return mutex_; }
  StatusAtualizacao& estado() { return estado_; }  // under `trava()`

 private:
  const std::unique_ptr<Atualizador> atualizador_;
  std::mutex mutex_;
  StatusAtualizacao estado_;
};

// Hears every status change; emits "atualizacao-mudou" in the application.
using Anunciar = std::function<void(const StatusAtualizacao&)>;

StatusAtualizacao estado_atualizacao(ServicoAtualizacao& servico);

// One check cycle: the status to announce, or nothing when nothing changed.
std::optional<StatusAtualizacao> checar_atualizacao(ServicoAtualizacao& servico);

// The part of a cycle whose check found no update.
std::optional<StatusAtualizacao> tratar_sem_atualizacao(ServicoAtualizacao& servico);

// The body of `atualizacao_instalar`: nothing, or one of the three fixed texts.
Resultado<void> instalar_atualizacao(ServicoAtualizacao& servico, const Anunciar& anunciar);

// {"situacao":...,"versao":...,"notas":...,"erro":...}, compact.
std::string update_status_to_json(const StatusAtualizacao& status);

}  // namespace morvik::atualizacao

template <>
struct morvik::json::Enum<morvik::atualizacao::SituacaoAtualizacao> {
  static constexpr std::string_view name = "SituacaoAtualizacao";
  using S = morvik::atualizacao::SituacaoAtualizacao;
  static constexpr std::array<EnumName<S>, 4> names{
      {{"nenhuma", S::nenhuma}, {"disponivel", S::disponivel}, {"baixando", S::baixando}, {"falhou", S::falhou}}};
};

template <>
struct morvik::json::Record<morvik::atualizacao::StatusAtualizacao> {
  using T = morvik::atualizacao::StatusAtualizacao;
  static constexpr std::string_view name = "StatusAtualizacao";
  static constexpr auto fields = std::tuple{json::required("situacao", &T::situacao),
                                            json::optional("versao", &T::versao), json::optional("notas", &T::notas),
                                            json::optional("erro", &T::erro)};
};
