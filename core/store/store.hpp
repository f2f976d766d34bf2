#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/erro.hpp"
#include "core/store/layout_node.hpp"
#include "core/store/mission_rows.hpp"
#include "core/store/pane_rows.hpp"
#include "core/store/project_rows.hpp"
#include "core/store/uso_rows.hpp"

struct sqlite3;

namespace morvik::store {

// Every store operation fails with one error whose text is the message of the
// failure that stopped it (SQLite's, the JSON reader's, or the store's own).
using StoreError = Erro;
template <typename T>
using StoreResult = Resultado<T>;

// The handle of the application's database: one SQLite connection and one
// operation per query. Exclusively owned; it may move between threads but is
// never used by two at once (its connection has no mutex of its own).
class Store {
 public:
  Store(Store&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Store& operator=(Store&& other) noexcept;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store();

  // Projects and open tabs.
  StoreResult<ProjectRef> upsert_project(const std::filesystem::path& path);
  StoreResult<std::optional<ProjectRef>> get_project(std::int64_t id);
  StoreResult<std::vector<ProjectRef>> list_projects();
  StoreResult<std::vector<ProjectRef>> recent_projects(std::int64_t limit);
  StoreResult<std::optional<ProjectRef>> most_recent_project();
  StoreResult<std::int64_t> count_projects();
  StoreResult<ProjectRef> rename_project(std::int64_t id, std::string_view name);
  StoreResult<OpenTabs> load_open_tabs();
  StoreResult<void> save_open_tabs(const std::vector<std::int64_t>& ids, std::optional<std::int64_t> active);
  StoreResult<void> add_project_time(std::int64_t project_id, std::string_view dia, std::int64_t segundos);
  StoreResult<ProjectTimeTotals> project_time_totals(std::int64_t project_id, std::string_view dia);

  // Application key-value state.
  StoreResult<std::optional<std::string>> get_app_state(std::string_view key);
  // Every key that starts with `prefix`, with its value, in key order.
  StoreResult<std::vector<std::pair<std::string, std::string>>> app_state_with_prefix(std::string_view prefix);
  StoreResult<void> set_app_state(std::string_view key, std::string_view value);
  StoreResult<void> set_app_state_many(const std::vector<std::pair<std::string, std::string>>& pairs);
  StoreResult<double> get_cotacao_usd_brl();
  StoreResult<void> set_cotacao_usd_brl(double rate);
  StoreResult<bool> is_introducao_concluida();
  StoreResult<void> set_introducao_concluida();

  // Pane layout, output, size and agent session.
  StoreResult<std::optional<Node>> load_layout(std::int64_t project_id);
  StoreResult<void> save_layout(std::int64_t project_id, const Node& tree);
  StoreResult<std::optional<std::string>> load_scrollback(std::string_view pane);
  StoreResult<void> save_scrollback(std::string_view pane, std::string_view bytes);
  StoreResult<void> delete_scrollback(std::string_view pane);
  StoreResult<std::optional<ScrollbackSize>> load_scrollback_size(std::string_view pane);
  StoreResult<void> save_scrollback_size(std::string_view pane, std::uint16_t cols, std::uint16_t rows);
  StoreResult<std::optional<PaneSession>> get_pane_session(std::string_view pane);
  StoreResult<void> set_pane_session(std::string_view pane, std::string_view agent, std::string_view session);
  StoreResult<void> delete_pane_session(std::string_view pane);
  // Whether the agent of the pane's saved session was given its request: a
  // session in which nothing was said yet has nothing to resume.
  StoreResult<bool> pane_request_taken(std::string_view pane);
  StoreResult<void> set_pane_request_taken(std::string_view pane, bool taken);

  // Missions and their tasks.
  StoreResult<std::vector<LoadedMission>> load_open_missions();
  StoreResult<std::int64_t> insert_mission(std::int64_t project_id, std::string_view pedido,
                                           std::string_view agente_maestro);
  StoreResult<void> upsert_mission(const MissionRow& row);
  StoreResult<void> replace_mission_tasks(std::int64_t mission_id, const std::vector<TaskRow>& rows);
  // The mission row and its whole task set in one transaction, so a failed
  // save never leaves a mission beside the tasks of its previous save.
  StoreResult<void> save_mission_with_tasks(const MissionRow& row, const std::vector<TaskRow>& tasks);
  StoreResult<std::vector<MissionPedido>> list_mission_pedidos();
  StoreResult<std::vector<TaskWorktreeRow>> list_task_worktrees();

  // Usage-limit readings, warnings and plans (instants in seconds).
  StoreResult<void> insert_uso_leituras(const std::vector<UsoLeituraRow>& leituras);
  StoreResult<std::vector<UsoLeituraRow>> latest_uso_leituras();
  StoreResult<std::vector<UsoLeituraPonto>> uso_leituras_since(std::string_view provedor, std::string_view janela,
                                                               std::int64_t desde);
  StoreResult<std::uint64_t> prune_uso_leituras(std::int64_t antes_de);
  StoreResult<std::vector<UsoAvisoChave>> list_uso_avisos();
  StoreResult<void> save_uso_aviso(std::string_view provedor, std::string_view janela, std::string_view limite,
                                   std::optional<std::int64_t> reinicia_em, std::int64_t avisado_em);
  StoreResult<std::vector<UsoAvisoRow>> uso_avisos_since(std::int64_t desde);
  StoreResult<std::vector<UsoPlanoRow>> list_uso_planos();
  StoreResult<void> save_uso_plano(std::string_view provedor, std::string_view plano, std::int64_t lido_em);

  // Token usage, log cursors, prices and billing (instants in milliseconds).
  // One source's records with its read positions, committed together (see
  // `GravacaoUso` for many); the count of keys stored for the first time.
  StoreResult<std::uint64_t> ingest_uso_tokens(const std::vector<UsoTokenRow>& tokens,
                                               const std::vector<UsoCursorRow>& cursores);
  // While `uso_token` is empty its indexes can go, so a bulk load builds each
  // once from the whole table instead of keeping it in step record by record;
  // answers which went: `todos` only when this call took the key index
  // away, never when another connection had. Readers stay correct, only
  // slower; without the key index nothing keeps a key from being stored
  // twice, so this connection's writer must (`GravacaoUso::chaves_em_memoria`).
  // `restore_uso_token_indexes` builds them again, and so does every open
  // (keeping the first row of a key found twice); the first update of a
  // stored record builds the secondary ones.
  StoreResult<IndicesRetirados> drop_uso_token_indexes_if_empty();
  StoreResult<void> restore_uso_token_indexes();
  StoreResult<std::vector<UsoTokenRow>> uso_tokens_between(std::int64_t de, std::int64_t ate);
  // The same records one at a time, in the same order, none kept in memory.
  StoreResult<void> visit_uso_tokens_between(std::int64_t de, std::int64_t ate,
                                             const std::function<void(const UsoTokenVista&)>& visit);
  // The records of [de, ate] (of `provedor` only, when given) added up per
  // provider, model, folder and quarter of an hour wherever a whole quarter
  // lies inside [de, ate], and one by one in the stretches at its ends. Each
  // sum comes with the last instant it covers (its `quando` is the first);
  // a single record covers its own instant. Texts last until `visit` returns.
  StoreResult<void> visit_uso_token_somas(std::int64_t de, std::int64_t ate, std::optional<std::string_view> provedor,
                                          const std::function<void(const UsoTokenVista&, std::int64_t)>& visit);
  StoreResult<UsoTokenTotais> uso_token_totais(std::string_view provedor, std::int64_t de, std::int64_t ate);
  StoreResult<std::optional<UsoCursorRow>> get_uso_cursor(std::string_view arquivo);
  // Every read position, in no order.
  StoreResult<std::vector<UsoCursorRow>> list_uso_cursors();
  StoreResult<std::vector<Preco>> list_precos();
  StoreResult<void> save_preco(const Preco& preco);
  StoreResult<std::vector<UsoConfig>> list_uso_config();
  StoreResult<void> save_uso_config(const UsoConfig& config);

  // The raw connection, for tests and benchmarks that inspect the file.
  sqlite3* connection() const { return db_; }

 private:
  explicit Store(sqlite3* db) : db_(db) {}
  friend StoreResult<Store> open_connection(const std::string& name);

  sqlite3* db_;
};

// Opens (creating when missing, with its folder chain) the database file and
// brings its schema up to date.
StoreResult<Store> open_store(const std::filesystem::path& path);

// A new, private, empty in-memory database with the same schema and seeds.
StoreResult<Store> open_store_in_memory();

}  // namespace morvik::store
