/*
 * Decides when each provider's limits are read again and passes the result on. A refresh ingests
 * usage, reads the chosen providers in parallel, then builds one list from the monitor's states
 * and the stored plans, which its callers emit. The refresher thread and the one-shot threads
 * share the settings, the per-provider guards and the timer. The outputs must be set before any of
 * these threads start, and all of them must end before the state is destroyed.
 */
#include "desktop/limites/limites_state.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/base/thread_body.hpp"
#include "core/usage/alertas.hpp"

namespace morvik::limites {
namespace {

constexpr std::string_view kAlvo = "app_lib::limites";
constexpr std::array<AgentKind, 3> kProvedores{AgentKind::claude, AgentKind::codex, AgentKind::antigravity};

// The enum's own number is the index into `guardas`, which has three slots, so only kinds numbered
// 0 to 2 may be passed.
std::size_t indice(AgentKind provedor) { return static_cast<std::size_t>(provedor); }

std::chrono::nanoseconds intervalo_de(std::uint32_t minutos) { return std::chrono::minutes(minutos); }

store::Store abrir_banco(const std::filesystem::path& caminho) {
  auto aberto = store::open_store(caminho);
  if (aberto) return std::move(*aberto);
  log::warn(kAlvo, "limites: banco não abriu ({}); configuração só em memória", aberto.error().texto);
  auto memoria = store::open_store_in_memory();
  if (!memoria) throw std::runtime_error(memoria.error().texto);
  return std::move(*memoria);
}

}  // namespace

// The timer's first interval is read through `banco`, so `banco` must stay declared before `timer`
// in the class: members are initialised in declaration order.
LimitesState::LimitesState(store::Store banco_, std::shared_ptr<usage::MonitorLimites> monitor_,
                           std::filesystem::path pasta_sonda_, const Clock& relogio_)
    : pasta_sonda(std::move(pasta_sonda_)),
      monitor(std::move(monitor_)),
      relogio(relogio_),
      banco(std::move(banco_)),
      timer(intervalo_de(ler_limites_config(*banco.lock()).intervalo_min), relogio_) {}

LimitesState::~LimitesState() { parar(); }

void LimitesState::iniciar_atualizador() {
  if (atualizador_.joinable()) return;
  atualizador_ = std::thread([this] { run_thread_body(kAlvo, "dos limites", [this] { limits_loop(*this); }); });
}

void LimitesState::iniciar_avulsa(std::function<void()> trabalho) {
  {
    std::lock_guard lock(avulsas_mutex_);
    if (parado_) return;
    // Counted under the same lock that tests `parado_`, and before the thread exists: `parar`
    // either turns this work away or waits for it.
    ++avulsas_;
  }
  std::thread([this, trabalho = std::move(trabalho)] {
    run_thread_body(kAlvo, "avulsa dos limites", trabalho);
    std::lock_guard lock(avulsas_mutex_);
    --avulsas_;
    // Notified with the lock still held: once it is released, `parar` may return and the state may
    // be destroyed, condition variable included.
    avulsas_fim_.notify_all();
  }).detach();
}

// Refuses new one-shot work first, then wakes the refresher and cancels the probes, so that the
// join and the final wait do not sit through a timer interval. The lock is free during the join.
// Calling this from the refresher or a one-shot thread would make that thread wait for itself.
void LimitesState::parar() {
  {
    std::lock_guard lock(avulsas_mutex_);
    if (parado_) return;
    parado_ = true;
  }
  timer.parar();
  monitor->cancelar_sondas();
  if (atualizador_.joinable()) atualizador_.join();
  std::unique_lock lock(avulsas_mutex_);
  avulsas_fim_.wait(lock, [this] { return avulsas_ == 0; });
}

std::shared_ptr<LimitesState> criar_estado_limites(const std::filesystem::path& banco,
                                                   const std::filesystem::path& pasta_sonda, const Clock& relogio) {
  store::Store proprio = abrir_banco(banco);
  usage::ConfigAlertas alertas = usage::config_alertas_padrao();
  alertas.intervalo_min = ler_limites_config(proprio).intervalo_min;
  auto monitor = usage::criar_monitor_limites(banco, pasta_sonda, alertas, relogio);
  return std::make_shared<LimitesState>(std::move(proprio), std::move(monitor), pasta_sonda, relogio);
}

std::optional<AgentKind> provedor_de_limites(std::string_view id) {
  for (AgentKind p : kProvedores) {
    if (agent_kind_name(p) == id) return p;
  }
  return std::nullopt;
}

LimitesConfig limites_config_ler(LimitesState& lim) { return ler_limites_config(*lim.banco.lock()); }

Resultado<LimitesConfig> limites_config_salvar(LimitesState& lim, LimitesConfig config) {
  config = normalize_provider_order(std::move(config));
  const std::string texto = json::to_text(config);
  if (auto salvo = lim.banco.lock()->set_app_state(kChaveLimitesConfig, texto); !salvo) {
    return falha(fmt::format(fmt::runtime(tr("Não consegui salvar: {}", "Could not save: {}")), salvo.error().texto));
  }
  const auto novo = intervalo_de(config.intervalo_min);
  // Saving a new order or hidden list alone leaves the current wait running; only another
  // interval, after clamping, touches the monitor and the timer.
  if (lim.timer.intervalo() != novo) {
    lim.monitor->definir_intervalo(config.intervalo_min);
    lim.timer.set_intervalo(novo);
  }
  lim.saidas().emitir(kLimitesConfig, texto);
  return config;
}

std::vector<usage::LimiteProvedor> lista_limites(LimitesState& lim) {
  std::vector<store::UsoPlanoRow> planos;
  {
    auto lidos = lim.banco.lock()->list_uso_planos();
    if (lidos) {
      planos = std::move(*lidos);
    } else {
      // The list is still built, without plans.
      log::warn(kAlvo, "limites: não li os planos ({})", lidos.error().texto);
    }
  }
  std::erase_if(planos, [](const store::UsoPlanoRow& p) { return !provedor_de_limites(p.provedor); });
  const auto estados = lim.monitor->ler();
  return usage::montar_lista_limites(estados, planos, lim.relogio.unix_seconds());
}

void atualizar_provedor_se_preciso(LimitesState& lim, AgentKind provedor, bool forcar, std::uint32_t intervalo_min) {
  // Both times are taken before waiting for the guard. An unforced request made at second 1000
  // that waits behind a refresh ending at 1003 finds `fim` at or past its own time and returns
  // without a second reading.
  const std::int64_t agora = lim.relogio.unix_seconds();
  const auto pedido = lim.relogio.steady_now();
  LimitesState::Guarda& guarda = lim.guardas[indice(provedor)];
  std::lock_guard lock(guarda.mutex);
  // A forced refresh follows something the user did (a folder confirmed, a
  // sign-in, the refresh button): a refresh that began before it was asked
  // may have read the screen from before, so only one begun since answers it.
  if (forcar ? guarda.inicio && *guarda.inicio >= pedido : guarda.fim >= agora) return;

  // Stays empty when nothing is stored or the database cannot be read, and the provider is then
  // read.
  std::optional<std::int64_t> mais_nova;
  {
    auto leituras = lim.banco.lock()->latest_uso_leituras();
    if (leituras) {
      for (const auto& r : *leituras) {
        if (r.provedor == agent_kind_name(provedor)) mais_nova = std::max(mais_nova.value_or(r.lido_em), r.lido_em);
      }
    } else {
      log::warn(kAlvo, "limites: banco ilegível ({})", leituras.error().texto);
    }
  }
  if (forcar) {
    // With an interval of 5, a reading 299 seconds old is still fresh and one of 300 is read
    // again.
    lim.monitor->fechar_sonda(provedor);
  } else if (mais_nova && agora - *mais_nova < std::int64_t{intervalo_min} * 60) {
    // A reading newer than this state's last refresh came from elsewhere, so the text the monitor
    // holds for the provider is out of date.
    if (*mais_nova > guarda.fim) lim.monitor->limpar_texto(provedor);
    return;
  }
  guarda.inicio = lim.relogio.steady_now();
  lim.monitor->atualizar(provedor);
  guarda.fim = lim.relogio.unix_seconds();
}

std::vector<usage::LimiteProvedor> atualizar_e_notificar(LimitesState& lim, bool forcar, std::optional<AgentKind> so) {
  // The ledger is the usage page's; a fault there must not cost the limits.
  run_round(kAlvo, "da ingestão do uso", [&] { lim.saidas().ingerir(); });
  const std::uint32_t intervalo = limites_config_ler(lim).intervalo_min;
  std::vector<AgentKind> provedores = so ? std::vector<AgentKind>{*so}
                                         : std::vector<AgentKind>(kProvedores.begin(), kProvedores.end());
  {
    // Leaving this block joins every thread, so the list below is built only after all the
    // readings have ended.
    std::vector<std::jthread> threads;
    for (AgentKind p : provedores) {
      threads.emplace_back([&lim, p, forcar, intervalo] {
        run_thread_body(kAlvo, "do provedor", [&] { atualizar_provedor_se_preciso(lim, p, forcar, intervalo); });
      });
    }
  }
  auto lista = lista_limites(lim);
  if (lim.saidas().bandeja_ativa()) {
    for (const auto& [titulo, texto] : usage::notificacoes_dos_avisos(lim.monitor->avisos())) {
      if (auto mostrado = lim.saidas().notificar(titulo, texto); !mostrado) {
        log::warn(kAlvo, "limites: notificação não enviada: {}", mostrado.error().texto);
      }
    }
  }
  return lista;
}

void emitir_limites_atualizados(LimitesState& lim, const std::vector<usage::LimiteProvedor>& lista) {
  lim.saidas().emitir(kLimitesAtualizados, usage::json_lista_limites(lista));
  lim.saidas().atualizar_bandeja(lista);
}

Resultado<std::vector<usage::LimiteProvedor>> limites_atualizar(LimitesState& lim,
                                                                const std::optional<std::string>& provedor) {
  std::optional<AgentKind> so;
  if (provedor) {
    so = provedor_de_limites(*provedor);
    if (!so) {
      return falha(fmt::format(fmt::runtime(tr("provedor desconhecido: {}", "unknown provider: {}")), *provedor));
    }
  }
  // Only the named provider is read, but the list returned and emitted covers whatever the monitor
  // and the plans hold for the others too.
  auto lista = atualizar_e_notificar(lim, true, so);
  emitir_limites_atualizados(lim, lista);
  return lista;
}

// The first round runs before any wait. `run_round` keeps an exception inside its round, so the
// loop still reaches the timer.
void limits_loop(LimitesState& lim) {
  do {
    run_round(kAlvo, "dos limites", [&] { emitir_limites_atualizados(lim, atualizar_e_notificar(lim, false)); });
  } while (lim.timer.esperar());
}

void limites_ao_mudar_janela(LimitesState& lim, bool visivel_em_frente, bool focado) {
  lim.timer.set_enabled(visivel_em_frente || lim.saidas().bandeja_ativa());
  if (focado && visivel_em_frente) {
    // Runs on its own thread because a refresh waits for its providers. The reference to `lim`
    // stays valid since `parar` waits for this work.
    lim.iniciar_avulsa([&lim] { emitir_limites_atualizados(lim, atualizar_e_notificar(lim, false)); });
  }
}

void limites_ao_mudar_bandeja(LimitesState& lim, bool ha_janela_em_frente) {
  lim.timer.set_enabled(lim.saidas().bandeja_ativa() || ha_janela_em_frente);
}

}  // namespace morvik::limites
