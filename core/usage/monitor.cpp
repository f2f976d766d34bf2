/*
 * Tracks how much of their usage limits the agent CLIs have spent. `atualizar` takes a reading,
 * from session files for Codex and from a CLI's screen in a terminal for the others, stores it and
 * remembers whether it failed. `ler` and `avisos` start no reading: they build their answer from
 * the stored rows and the remembered errors, with an estimate where a row has grown old. The slow
 * readings run without the database lock, so the stored state can be asked for meanwhile.
 */
#include "core/usage/monitor.hpp"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/base/log.hpp"
#include "core/base/thread_body.hpp"
#include "core/plataforma/ambiente.hpp"
#include "core/plataforma/pastas.hpp"
#include "core/usage/alertas.hpp"
#include "core/usage/arredondar.hpp"
#include "core/usage/limites_codex.hpp"
#include "core/usage/sonda.hpp"
#include "core/usage/tela_antigravity.hpp"
#include "core/usage/tela_claude.hpp"

namespace morvik::usage {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kTrintaDias = 2'592'000;
constexpr std::int64_t kSemana = 604'800;
// In seconds. A reading older than this may be shown with an estimate from `historico_janela` in
// place of its stored percentage.
constexpr std::int64_t kIdadeSemEstimativa = 600;
constexpr auto kLimiteSonda = 30s;

// Turns a provider name from the store back into its kind. A name that matches none gives nothing,
// and the callers skip that row.
std::optional<AgentKind> provedor_do_nome(std::string_view nome) {
  for (AgentKind p : {AgentKind::claude, AgentKind::codex, AgentKind::antigravity}) {
    if (nome_provedor(p) == nome) return p;
  }
  return std::nullopt;
}

// The program of a CLI that is probed in a terminal.
std::string_view programa_cli(AgentKind provedor) { return provedor == AgentKind::claude ? "claude" : "agy"; }

std::filesystem::path expandir_til(std::string_view caminho) {
  const auto home = plataforma::home_dir();
  if (home && caminho == "~") return *home;
  // Both separators of "~/" are cut off with the tilde, because joining an absolute path would
  // drop the home folder. A form such as "~ana/x" stays as it is, and so does everything when no
  // home folder is known.
  if (home && (caminho.starts_with("~/") || caminho.starts_with("~\\"))) return *home / caminho.substr(2);
  return std::filesystem::path(caminho);
}

// The windows of one provider as stored, with the time of the newest reading among them.
struct Armazenado {
  std::vector<JanelaLida> janelas;
  std::int64_t lido_em = 0;
};

// Two mutexes split the state: `banco_mutex_` covers the store, the settings and the last errors,
// `sondas_mutex_` the map of probes. Neither is taken while the other is held, which rules out a
// deadlock between them.
class Monitor final : public MonitorLimites {
 public:
  Monitor(const std::filesystem::path& banco, std::filesystem::path pasta_sonda, ConfigAlertas config,
          const Clock& relogio)
      : config_(std::move(config)),
        pasta_sonda_(std::move(pasta_sonda)),
        pasta_codex_(expandir_til("~/.codex/sessions")),
        relogio_(relogio) {
    std::error_code ignorado;
    // A failure here is not reported by itself: opening the database in that folder then fails and
    // gives the message.
    std::filesystem::create_directories(banco.parent_path(), ignorado);
    if (auto aberto = store::open_store(banco)) {
      store_ = std::move(*aberto);
    } else {
      std::cerr << fmt::format("zd-usage: não consegui abrir {}: {}; usando banco em memória\n", banco.string(),
                               aberto.error().texto);
      // Readings and given alerts then last only as long as the process. If this fails too,
      // `store_` stays empty, which is why its users test it first.
      if (auto memoria = store::open_store_in_memory()) store_ = std::move(*memoria);
    }
    // Each reading starts the CLI from where it finds it then.
    sondas_[AgentKind::claude] = nova_sonda(TipoCli::claude_code,
                                            pty::PtyCommand{std::string(programa_cli(AgentKind::claude)), {}},
                                            pasta_sonda_, "claude");
    sondas_[AgentKind::antigravity] = nova_sonda(TipoCli::outro,
                                                 pty::PtyCommand{std::string(programa_cli(AgentKind::antigravity)), {}},
                                                 pasta_sonda_, "antigravity");
  }

  void atualizar(AgentKind provedor) override {
    const std::int64_t agora = relogio_.unix_seconds();
    // Must run without `banco_mutex_`: `ler_limites_provedor` locks it itself to save the Codex
    // plan, and a std::mutex cannot be locked again by its holder. It would also block `ler` for
    // as long as a screen takes.
    const std::vector<EntradaLeitura> entradas = ler_todos_provedores(
        {provedor}, [this](AgentKind p, std::int64_t t) { return ler_limites_provedor(p, t); }, agora);
    {
      std::lock_guard lock(banco_mutex_);
      if (store_) {
        // A pass that cannot be stored is read again on the next one.
        (void)store_->insert_uso_leituras(coletar_leituras(entradas, agora));
        (void)store_->prune_uso_leituras(agora - kTrintaDias);
      }
    }
    std::lock_guard lock(banco_mutex_);
    for (const EntradaLeitura& e : entradas) {
      // A success is recorded too, as an entry without an error, so that `ler_sem_travar` can tell
      // a provider that was read from one that was not.
      ultimos_[e.provedor] = e.leitura ? std::nullopt : std::optional<ErroSonda>(e.leitura.error());
    }
  }

  std::vector<EstadoProvedor> ler() override {
    const std::int64_t agora = relogio_.unix_seconds();
    std::lock_guard lock(banco_mutex_);
    return ler_sem_travar(agora);
  }

  void fechar_sonda(AgentKind provedor) override {
    if (auto sessao = sonda(provedor)) sessao->fechar_terminal_sonda();
  }

  void limpar_texto(AgentKind provedor) override {
    std::lock_guard lock(banco_mutex_);
    // Erasing differs from storing "no error": a provider without stored rows leaves the answer of
    // `ler` altogether, and one with rows is then judged by their age alone.
    ultimos_.erase(provedor);
  }

  void definir_intervalo(std::uint32_t minutos) override {
    ConfigAlertas config = config_alertas_padrao();
    config.intervalo_min = minutos;
    std::lock_guard lock(banco_mutex_);
    config_ = std::move(config);
  }

  std::vector<AvisoLimite> avisos() override {
    const std::int64_t agora = relogio_.unix_seconds();
    // Held from listing the given alerts until the new ones are saved, so two calls at once cannot
    // both work from the same list.
    std::lock_guard lock(banco_mutex_);
    if (!store_) return {};
    const std::vector<EstadoProvedor> estados = ler_sem_travar(agora);
    std::vector<AvisoLimite> dados;
    if (auto gravados = store_->list_uso_avisos()) {
      for (const store::UsoAvisoChave& g : *gravados) {
        const auto provedor = provedor_do_nome(g.provedor);
        if (!provedor) continue;
        // Only what identifies an alert is filled in; its text stays empty, since these entries
        // serve as the record of what was already given.
        dados.push_back(AvisoLimite{g.reinicia_em, g.janela, g.limite, {}, *provedor});
      }
    }
    std::vector<AvisoLimite> novos = limit_alerts(estados, config_, dados, agora);
    for (const AvisoLimite& a : novos) {
      (void)store_->save_uso_aviso(nome_provedor(a.provedor), a.janela, a.nivel, a.reinicia_em, agora);
    }
    return novos;
  }

  void cancelar_sondas() override {
    std::vector<std::shared_ptr<SessaoSonda>> todas;
    {
      std::lock_guard lock(sondas_mutex_);
      // Copying the shared pointers lets the lock go before the slow cancelling starts, and keeps
      // each session alive until it is done.
      for (const auto& [provedor, sessao] : sondas_) todas.push_back(sessao);
    }
    // Each probe waits out its CLI's grace after the hang-up; side by side,
    // quitting waits for one grace, not one per probe.
    std::vector<std::thread> cancelando;
    for (const auto& sessao : todas) {
      // The lambda refers to an element of `todas`, which stays unchanged and outlives the threads
      // because they are joined below.
      cancelando.emplace_back(
          [&sessao] { run_thread_body("app_lib::limites", "da sonda", [&] { sessao->cancelar_sonda(); }); });
    }
    for (auto& thread : cancelando) thread.join();
  }

 private:
  // Hands out a shared pointer, so the caller works with the session after the lock is released.
  // Codex has no probe and gives null.
  std::shared_ptr<SessaoSonda> sonda(AgentKind provedor) {
    std::lock_guard lock(sondas_mutex_);
    const auto it = sondas_.find(provedor);
    return it == sondas_.end() ? nullptr : it->second;
  }

  LeituraProvedor ler_limites_provedor(AgentKind provedor, std::int64_t agora) {
    if (provedor == AgentKind::codex) {
      LimitesCodex lidos = ler_limites_codex(pasta_codex_, agora);
      if (lidos.plano) {
        std::lock_guard lock(banco_mutex_);
        // An unsaved plan is read again on the next pass.
        if (store_) (void)store_->save_uso_plano("codex", *lidos.plano, agora);
      }
      return std::move(lidos.janelas);
    }
    const auto sessao = sonda(provedor);
    // Looked for at every reading: an agent installed while Morvik runs is
    // read at the next one, from wherever it was put.
    const auto programa = achar_comando_cli(programa_cli(provedor));
    if (!sessao || !programa) return std::unexpected(ErroSonda{ErroSonda::Tipo::nao_instalado, std::nullopt});
    // Comes before the screen is read, so that a CLI started for this reading is the one just
    // found rather than the bare name given at construction.
    sessao->usar_programa(*programa);
    const TelaLida tela = sessao->ler_tela_uso(kLimiteSonda);
    if (!tela) return std::unexpected(tela.error());
    const bool claude = provedor == AgentKind::claude;
    // Only the Claude screen needs a time zone. It stays null for Antigravity, whose reader does
    // not take one.
    const date::time_zone* utc = nullptr;
    if (claude) {
      // Runs on a reader thread, where an exception would end the program.
      try {
        utc = date::locate_zone("Etc/UTC");
      } catch (const std::exception& erro) {
        log::warn("app_lib::limites", "tela de uso do Claude não lida: sem a base de fusos: {}", erro.what());
        return std::unexpected(ErroSonda{ErroSonda::Tipo::falhou, std::nullopt});
      }
    }
    LeituraProvedor lida = claude ? ler_tela_uso_claude(*tela, agora, utc) : ler_tela_cota_antigravity(*tela, agora);
    // Other kinds of error leave no file, as does a screen that could be read.
    if (!lida && lida.error().tipo == ErroSonda::Tipo::falhou) guardar_tela(provedor, *tela);
    return lida;
  }

  // An unreadable screen is kept for diagnosis, the latest of each kind.
  void guardar_tela(AgentKind provedor, const std::string& tela) {
    std::error_code ignorado;
    std::filesystem::create_directories(pasta_sonda_, ignorado);
    // A Claude screen that does show percentages gets a file of its own, so a screen without them
    // does not overwrite it.
    const bool parcial = provedor == AgentKind::claude && tela.find("% used") != std::string::npos;
    const auto arquivo =
        pasta_sonda_ / fmt::format("ultima-tela-{}{}.txt", nome_provedor(provedor), parcial ? "-parcial" : "");
    std::ofstream out(arquivo, std::ios::binary | std::ios::trunc);
    out << tela;
  }

  // Groups the latest stored rows by provider. It uses the store without locking, so the caller
  // must hold `banco_mutex_`. Without a store, or when the query fails, the result is empty.
  std::map<AgentKind, Armazenado> estado_armazenado(std::int64_t agora) {
    std::map<AgentKind, Armazenado> out;
    if (!store_) return out;
    const auto linhas = store_->latest_uso_leituras();
    if (!linhas) return out;
    for (const store::UsoLeituraRow& linha : *linhas) {
      const auto provedor = provedor_do_nome(linha.provedor);
      if (!provedor) continue;
      JanelaLida janela{linha.janela, linha.rotulo, linha.usado_pct, linha.reinicia_em, linha.duracao_min};
      // A row read 601 seconds ago is old enough, one read 600 seconds ago is not. Antigravity is
      // left out and keeps its stored percentage, as does a row for which no estimate can be made.
      if (*provedor != AgentKind::antigravity && agora - linha.lido_em > kIdadeSemEstimativa) {
        if (auto estimado = historico_janela(*store_, *provedor, linha.janela, agora)) janela.usado_pct = *estimado;
      }
      Armazenado& a = out[*provedor];
      a.janelas.push_back(std::move(janela));
      // The newest row dates the whole provider, so one window that stopped being updated does not
      // make the others look old.
      a.lido_em = std::max(a.lido_em, linha.lido_em);
    }
    return out;
  }

  // The caller holds the database lock.
  std::vector<EstadoProvedor> ler_sem_travar(std::int64_t agora) {
    // The age limit in seconds is three intervals: 5 minutes give 900. An interval of 0 counts as
    // 1 minute, giving 180, and widening before the multiplication keeps a large interval from
    // wrapping round.
    const std::int64_t limite = static_cast<std::int64_t>(std::max<std::uint32_t>(config_.intervalo_min, 1)) * 180;
    const auto armazenado = estado_armazenado(agora);
    std::vector<EstadoProvedor> out;
    // The configured order is also the order of the answer, and a provider missing from it is left
    // out even if it has stored rows.
    for (AgentKind provedor : config_.ordem) {
      const auto guardado = armazenado.find(provedor);
      const auto ultimo = ultimos_.find(provedor);
      const std::optional<ErroSonda> erro = ultimo == ultimos_.end() ? std::nullopt : ultimo->second;
      if (guardado != armazenado.end()) {
        const std::int64_t lido_em = guardado->second.lido_em;
        // Stored windows are still shown after a failed reading, together with its error and
        // marked as out of date however recent they are.
        out.push_back(EstadoProvedor{provedor, guardado->second.janelas, erro, lido_em,
                                     erro.has_value() || agora - lido_em > limite});
      } else if (ultimo != ultimos_.end()) {
        // Tried but with nothing stored: no windows, dated now, and out of date only if the try
        // failed. A provider neither stored nor tried gets no entry.
        out.push_back(EstadoProvedor{provedor, {}, erro, agora, erro.has_value()});
      }
    }
    return out;
  }

  // Guarded by banco_mutex_.
  std::optional<store::Store> store_;
  ConfigAlertas config_;
  // A missing key means not read yet or cleared; a key with an empty value means the last reading
  // worked.
  std::map<AgentKind, std::optional<ErroSonda>> ultimos_;

  std::mutex sondas_mutex_;
  // Filled by the constructor and not changed afterwards.
  std::map<AgentKind, std::shared_ptr<SessaoSonda>> sondas_;

  std::mutex banco_mutex_;
  std::filesystem::path pasta_sonda_;
  std::filesystem::path pasta_codex_;
  // Kept by reference, so the clock must outlive the monitor.
  const Clock& relogio_;
};

}  // namespace

ConfigAlertas config_alertas_padrao() { return ConfigAlertas{}; }

std::shared_ptr<MonitorLimites> criar_monitor_limites(const std::filesystem::path& banco,
                                                      const std::filesystem::path& pasta_sonda, ConfigAlertas config,
                                                      const Clock& relogio) {
  return std::make_shared<Monitor>(banco, pasta_sonda, std::move(config), relogio);
}

std::optional<std::string> achar_comando_cli(std::string_view nome) {
  std::vector<std::filesystem::path> pastas;
  for (const std::string& p : plataforma::split_search_path(plataforma::refresh_path_from_registry())) {
    if (!p.empty()) pastas.emplace_back(p);
  }
  const auto home = plataforma::home_dir();
  const std::filesystem::path base = home ? *home : std::filesystem::path();
  // These come after the search path, so a program found there wins over one in the home folder.
  pastas.push_back(base / ".local/bin");
  pastas.push_back(base / ".claude/local");
  for (const auto& pasta : pastas) {
    if (auto achado = plataforma::which_with_pathext(nome, pasta.string())) return achado->string();
  }
  return std::nullopt;
}

std::int64_t tokens_ponderados(store::Store& store, AgentKind provedor, std::int64_t de, std::int64_t ate) {
  // The arguments are in seconds and the store is asked in milliseconds. Tokens read from the
  // cache weigh a tenth: 100 in, 50 out, 20 written to the cache and 300 read from it come to 200.
  const auto totais = store.uso_token_totais(nome_provedor(provedor), de * 1000, ate * 1000);
  if (!totais) return 0;
  return arredondar_saturado(totais->entrada + totais->saida + totais->cache_escrito + 0.1 * totais->cache_lido);
}

// Estimates the percentage used by now from the last two readings: the rise between them, divided
// by the tokens spent between them, gives the cost of a token, which is then applied to the tokens
// spent since. It gives nothing when that cost cannot be worked out.
std::optional<double> historico_janela(store::Store& store, AgentKind provedor, std::string_view janela,
                                       std::int64_t agora) {
  const auto pontos = store.uso_leituras_since(nome_provedor(provedor), janela, agora - kSemana);
  if (!pontos || pontos->size() < 2) return std::nullopt;
  const store::UsoLeituraPonto& anterior = (*pontos)[pontos->size() - 2];
  const store::UsoLeituraPonto& ultimo = pontos->back();
  // Across a reset the percentage starts again, so the two readings are comparable only with the
  // same reset time, still ahead, or with none on either.
  const bool mesmo_periodo = (!anterior.reinicia_em && !ultimo.reinicia_em) ||
                             (anterior.reinicia_em && ultimo.reinicia_em &&
                              *anterior.reinicia_em == *ultimo.reinicia_em && agora < *ultimo.reinicia_em);
  if (!mesmo_periodo) return std::nullopt;
  const double subida = ultimo.usado_pct - anterior.usado_pct;
  if (subida <= 0) return std::nullopt;
  const std::int64_t entre = tokens_ponderados(store, provedor, anterior.lido_em, ultimo.lido_em);
  // Guards the division below, and also covers a failed token query, which counts as 0.
  if (entre <= 0) return std::nullopt;
  const std::int64_t desde = tokens_ponderados(store, provedor, ultimo.lido_em, agora);
  // From 40% to 50% over 1000 tokens, 500 more give 50 + 500 * (10 / 1000) = 55. With no tokens
  // since, the last percentage comes back unchanged.
  return std::min(100.0, ultimo.usado_pct + static_cast<double>(desde) * (subida / static_cast<double>(entre)));
}

}  // namespace morvik::usage
