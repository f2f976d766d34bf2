/*
 * Moves missions and their tasks between the SQLite tables and plain row structs. Reads run a
 * SELECT through a row mapper that takes columns by position, so a mapper and its column list must
 * change together. Writes turn the list fields into JSON text and upsert by key; the two helpers
 * that do so open no transaction, and the methods that touch the task table wrap them in one.
 * Errors travel back as values, and the first one ends the operation. All methods share the
 * store's one connection, which matters for the id read back after an insert.
 */
#include <algorithm>
#include <chrono>

#include "core/base/json.hpp"
#include "core/store/layout_json.hpp"
#include "core/store/statement.hpp"
#include "core/store/store.hpp"

namespace morvik::store {
namespace {

using detail::Statement;

// A list column's text as a list: exactly one JSON array of the element type,
// whitespace around it allowed. The error names the column and the reason.
template <class T>
Resultado<std::vector<T>> parse_list(const Statement& row, int column, const std::string& text) {
  auto list = json::from_text<std::vector<T>>(text);
  if (!list) return std::unexpected(row.conversion_error(column, list.error().texto));
  return list;
}

// Fills a mission from columns 0 to 14, in the order of the SELECT in load_open_missions. The
// indexes are positions in that list, so a column added in its middle shifts the later ones. The
// first column that cannot be read ends the mapping with its error, except that attachment text
// that does not parse is tolerated.
Resultado<MissionRow> map_mission_row(const Statement& row) {
  MissionRow m;
  auto id = row.integer(0);
  if (!id) return std::unexpected(id.error());
  m.id = *id;
  auto project_id = row.integer(1);
  if (!project_id) return std::unexpected(project_id.error());
  m.project_id = *project_id;
  // The pointer table pairs consecutive columns with fields: entry i is read from column 2 + i, so
  // estado, entry 1, comes from column 3. Reordering the entries would swap values without a type
  // error.
  std::string* texts[] = {&m.pedido, &m.estado, &m.agente_maestro};
  for (int i = 0; i < 3; ++i) {
    auto value = row.text(2 + i);
    if (!value) return std::unexpected(value.error());
    *texts[i] = std::move(*value);
  }
  // Columns 5 to 7. These may be NULL, which insert_mission writes for a new mission, so they are
  // read as optionals.
  std::optional<std::string>* base[] = {&m.painel_maestro, &m.base_commit, &m.base_branch};
  for (int i = 0; i < 3; ++i) {
    auto value = row.optional_text(5 + i);
    if (!value) return std::unexpected(value.error());
    *base[i] = std::move(*value);
  }
  auto criada = row.integer(8);
  if (!criada) return std::unexpected(criada.error());
  m.criada_em = *criada;
  auto aba = row.flag(9);
  if (!aba) return std::unexpected(aba.error());
  m.aba_aberta = *aba;
  // Columns 10 to 12, nullable as well. The text in dados is handed on without being parsed here.
  std::optional<std::string>* notes[] = {&m.erro, &m.aviso, &m.dados};
  for (int i = 0; i < 3; ++i) {
    auto value = row.optional_text(10 + i);
    if (!value) return std::unexpected(value.error());
    *notes[i] = std::move(*value);
  }
  // Attachments are read leniently: a text that is no list of strings (older
  // rows, a hand edit) loses only the attachments, not the mission.
  auto anexos = row.optional_text(13);
  // The leniency covers the content only: a column that cannot be read as optional text still
  // fails the whole mission. NULL skips the parse and leaves the list empty.
  if (!anexos) return std::unexpected(anexos.error());
  if (*anexos) {
    // The list is assigned only after the whole text has parsed, so one bad element drops the
    // others too: [\"a\",1] gives no attachments, not one.
    if (auto list = json::from_text<std::vector<std::string>>(**anexos)) m.anexos = std::move(*list);
  }
  auto aceite = row.optional_text(14);
  if (!aceite) return std::unexpected(aceite.error());
  m.aceite_final = std::move(*aceite);
  return m;
}

// Fills a task from columns 0 to 18, in the order of the task SELECT in load_open_missions. Unlike
// a mission's attachments, a list column that does not parse fails the row, so a broken dependency
// list is not mistaken for an empty one.
Resultado<TaskRow> map_task_row(const Statement& row) {
  TaskRow t;
  // The raw texts of the three list columns are fetched before the rest, so a wrong column type in
  // one of them is reported ahead of an error in another column. Their parsing waits until the
  // columns before them have been read.
  auto depende_de = row.text(6);
  if (!depende_de) return std::unexpected(depende_de.error());
  auto area = row.text(7);
  if (!area) return std::unexpected(area.error());
  auto commits = row.text(15);
  if (!commits) return std::unexpected(commits.error());
  std::int64_t* numbers[] = {&t.mission_id, &t.id, &t.ordem};
  for (int i = 0; i < 3; ++i) {
    auto value = row.integer(i);
    if (!value) return std::unexpected(value.error());
    *numbers[i] = *value;
  }
  std::string* texts[] = {&t.titulo, &t.descricao, &t.agente};
  for (int i = 0; i < 3; ++i) {
    auto value = row.text(3 + i);
    if (!value) return std::unexpected(value.error());
    *texts[i] = std::move(*value);
  }
  // The index 6 is given again only for the error message; the text itself was fetched above. The
  // two must name the same column, or the error points at the wrong one.
  auto ids = parse_list<std::int64_t>(row, 6, *depende_de);
  if (!ids) return std::unexpected(ids.error());
  t.depende_de = std::move(*ids);
  auto areas = parse_list<std::string>(row, 7, *area);
  if (!areas) return std::unexpected(areas.error());
  t.area = std::move(*areas);
  auto aceite = row.optional_text(8);
  if (!aceite) return std::unexpected(aceite.error());
  t.aceite = std::move(*aceite);
  auto estado = row.text(9);
  if (!estado) return std::unexpected(estado.error());
  t.estado = std::move(*estado);
  // Columns 10 to 14, with the loop bound of 5 matching the table's length. A field added here
  // needs both the bound and the later indexes changed.
  std::optional<std::string>* optional[] = {&t.branch, &t.worktree, &t.painel, &t.resumo, &t.motivo};
  for (int i = 0; i < 5; ++i) {
    auto value = row.optional_text(10 + i);
    if (!value) return std::unexpected(value.error());
    *optional[i] = std::move(*value);
  }
  auto commit_list = parse_list<std::string>(row, 15, *commits);
  if (!commit_list) return std::unexpected(commit_list.error());
  t.commits = std::move(*commit_list);
  auto dados = row.optional_text(16);
  if (!dados) return std::unexpected(dados.error());
  t.dados = std::move(*dados);
  auto pausa = row.optional_text(17);
  if (!pausa) return std::unexpected(pausa.error());
  t.pausa_uso = std::move(*pausa);
  auto liberado = row.flag(18);
  if (!liberado) return std::unexpected(liberado.error());
  t.uso_liberado = *liberado;
  return t;
}

// Gives the JSON array text that parse_list and the attachment read accept. An empty vector
// becomes [] and not NULL, which matters because the task list columns are read as required text.
std::string text_list(const std::vector<std::string>& texts) {
  std::string out;
  write_text_list_json(texts, out);
  return out;
}

std::string integer_list(const std::vector<std::int64_t>& numbers) {
  std::string out;
  write_integer_list_json(numbers, out);
  return out;
}

// Inserts the mission, or overwrites the other fourteen columns when the id exists, criada_em
// included, so the caller must pass a complete row and not only the changed fields. The upsert
// updates the row in place instead of deleting and inserting it again. It opens no transaction,
// which lets save_mission_with_tasks run it inside its own.
Resultado<void> write_mission(sqlite3* db, const MissionRow& m) {
  const std::string anexos = text_list(m.anexos);
  auto r = detail::execute(
      db,
      "INSERT INTO mission (id, project_id, pedido, estado, agente_maestro, painel_maestro, base_commit, base_branch, "
      "criada_em, aba_aberta, erro, aviso, dados, anexos, aceite_final)\n"
      "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)\n"
      "             ON CONFLICT(id) DO UPDATE SET\n"
      "               project_id = excluded.project_id, pedido = excluded.pedido, estado = excluded.estado,\n"
      "               agente_maestro = excluded.agente_maestro, painel_maestro = excluded.painel_maestro,\n"
      "               base_commit = excluded.base_commit, base_branch = excluded.base_branch,\n"
      "               criada_em = excluded.criada_em, aba_aberta = excluded.aba_aberta,\n"
      "               erro = excluded.erro, aviso = excluded.aviso, dados = excluded.dados, anexos = excluded.anexos,\n"
      "               aceite_final = excluded.aceite_final",
      {m.id, m.project_id, m.pedido, m.estado, m.agente_maestro, m.painel_maestro, m.base_commit, m.base_branch,
       m.criada_em, std::int64_t{m.aba_aberta ? 1 : 0}, m.erro, m.aviso, m.dados, anexos, m.aceite_final});
  if (!r) return std::unexpected(r.error());
  return {};
}

// Inside the caller's transaction: the mission's tasks become exactly `rows`.
Resultado<void> write_tasks(sqlite3* db, std::int64_t mission_id, const std::vector<TaskRow>& rows) {
  // Deleting first is what removes tasks that are absent from `rows`; the upsert below could only
  // add or change. With an empty `rows` the mission ends up without tasks.
  if (auto r = detail::execute(db, "DELETE FROM task WHERE mission_id = ?1", {mission_id}); !r) {
    return std::unexpected(r.error());
  }
  // Prepared once and reused for the whole set. The conflict clause still matters after the
  // delete: when `rows` holds the same id twice, the second insert would fail on the key, and with
  // the clause the later entry wins.
  auto upsert = Statement::prepare(
      db,
      "INSERT INTO task (mission_id, id, ordem, titulo, descricao, agente, depende_de, area, aceite, estado, branch, "
      "worktree, painel, resumo, motivo, commits, dados, pausa_uso, uso_liberado)\n"
      "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)\n"
      "             ON CONFLICT(mission_id, id) DO UPDATE SET\n"
      "               ordem = excluded.ordem, titulo = excluded.titulo, descricao = excluded.descricao,\n"
      "               agente = excluded.agente, depende_de = excluded.depende_de, area = excluded.area,\n"
      "               aceite = excluded.aceite, estado = excluded.estado, branch = excluded.branch,\n"
      "               worktree = excluded.worktree, painel = excluded.painel, resumo = excluded.resumo,\n"
      "               motivo = excluded.motivo, commits = excluded.commits, dados = excluded.dados,\n"
      "               pausa_uso = excluded.pausa_uso, uso_liberado = excluded.uso_liberado");
  if (!upsert) return std::unexpected(upsert.error());
  for (const TaskRow& t : rows) {
    const std::string depende_de = integer_list(t.depende_de);
    const std::string area = text_list(t.area);
    const std::string commits = text_list(t.commits);
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // has to come before the bind. On the first pass it has nothing to undo.
    upsert->reset();
    // The order must match ?1 to ?19. The mission id bound is the row's own, not the parameter, so
    // the caller must pass rows whose mission_id equals the one just cleared.
    auto bound = upsert->bind({t.mission_id, t.id, t.ordem, t.titulo, t.descricao, t.agente, depende_de, area, t.aceite,
                               t.estado, t.branch, t.worktree, t.painel, t.resumo, t.motivo, commits, t.dados,
                               t.pausa_uso, std::int64_t{t.uso_liberado ? 1 : 0}});
    if (!bound) return std::unexpected(bound.error());
    // Stopping here leaves the delete and the earlier inserts done; the caller's transaction is
    // what takes them back.
    if (auto r = upsert->execute(); !r) return std::unexpected(r.error());
  }
  return {};
}

}  // namespace

// Loads the missions first and then runs one task query for each, so a mission without tasks still
// appears, with an empty list. One mission or task that cannot be mapped fails the whole load
// instead of giving a shortened result.
StoreResult<std::vector<LoadedMission>> Store::load_open_missions() {
  // A cancelled mission is left out even with its tab open, and a concluded one stays only while
  // aba_aberta is 1. Other states pass whatever the tab, so executando with a closed tab is
  // loaded.
  auto missions = detail::query_all(db_,
                                    "SELECT id, project_id, pedido, estado, agente_maestro, painel_maestro, "
                                    "base_commit, base_branch, criada_em, aba_aberta, erro, aviso, dados, anexos, "
                                    "aceite_final\n"
                                    "             FROM mission\n"
                                    "             WHERE estado != 'cancelada' AND (estado != 'concluida' OR "
                                    "aba_aberta = 1)\n"
                                    "             ORDER BY id",
                                    {}, map_mission_row);
  if (!missions) return std::unexpected(missions.error());
  std::vector<LoadedMission> loaded;
  loaded.reserve(missions->size());
  for (MissionRow& mission : *missions) {
    // Tasks come in ordem order, not by id. Rows with an equal ordem have no promised order
    // between them.
    auto tasks = detail::query_all(db_,
                                   "SELECT mission_id, id, ordem, titulo, descricao, agente, depende_de, area, "
                                   "aceite, estado, branch, worktree, painel, resumo, motivo, commits, dados, "
                                   "pausa_uso, uso_liberado\n"
                                   "             FROM task WHERE mission_id = ?1 ORDER BY ordem",
                                   {mission.id}, map_task_row);
    if (!tasks) return std::unexpected(tasks.error());
    // The mission is moved only after its id has served the task query, and the loop takes a
    // non-const reference so that the move is a real one.
    loaded.push_back({std::move(mission), std::move(*tasks)});
  }
  return loaded;
}

// Creates a mission in the planning state with its tab open and returns the id the database chose.
// The columns missing from the INSERT, such as erro and anexos, take the table's defaults.
StoreResult<std::int64_t> Store::insert_mission(std::int64_t project_id, std::string_view pedido,
                                                std::string_view agente_maestro) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 would give a negative count, so it is raised to 0; a reading of -5 is
  // stored as 0.
  const std::int64_t now =
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
  auto r = detail::execute(db_,
                           "INSERT INTO mission (project_id, pedido, estado, agente_maestro, painel_maestro, "
                           "base_commit, base_branch, criada_em, aba_aberta)\n"
                           "             VALUES (?1, ?2, 'planejando', ?3, NULL, NULL, NULL, ?4, 1)",
                           {project_id, pedido, agente_maestro, now});
  if (!r) return std::unexpected(r.error());
  // SQLite keeps this value per connection, so it must be read before another insert runs on db_.
  return static_cast<std::int64_t>(sqlite3_last_insert_rowid(db_));
}

StoreResult<void> Store::upsert_mission(const MissionRow& row) { return write_mission(db_, row); }

// The transaction joins the delete and the inserts: if a row is refused, the old tasks come back
// instead of a half-written set.
StoreResult<void> Store::replace_mission_tasks(std::int64_t mission_id, const std::vector<TaskRow>& rows) {
  return detail::in_transaction(db_, detail::Begin::deferred, [&] { return write_tasks(db_, mission_id, rows); });
}

// Saves the mission and its tasks together or not at all. It calls the helpers and not
// replace_mission_tasks, which would begin a second transaction inside this one. The tasks are
// cleared under row.id, so they must carry that id.
StoreResult<void> Store::save_mission_with_tasks(const MissionRow& row, const std::vector<TaskRow>& tasks) {
  return detail::in_transaction(db_, detail::Begin::deferred, [&]() -> StoreResult<void> {
    if (auto written = write_mission(db_, row); !written) return written;
    return write_tasks(db_, row.id, tasks);
  });
}

// Covers cancelled and closed missions too, unlike load_open_missions. Without an ORDER BY the
// order is not promised.
StoreResult<std::vector<MissionPedido>> Store::list_mission_pedidos() {
  return detail::query_all(db_, "SELECT id, pedido FROM mission", {},
                           [](const Statement& row) -> Resultado<MissionPedido> {
                             auto id = row.integer(0);
                             if (!id) return std::unexpected(id.error());
                             auto pedido = row.text(1);
                             if (!pedido) return std::unexpected(pedido.error());
                             return MissionPedido{*id, std::move(*pedido)};
                           });
}

// The inner join drops tasks whose mission row is gone, since the project id comes from there. The
// NULL filter is what lets the worktree be read as required text.
StoreResult<std::vector<TaskWorktreeRow>> Store::list_task_worktrees() {
  return detail::query_all(db_,
                           "SELECT mission.project_id, task.mission_id, task.id, task.titulo, task.worktree\n"
                           "             FROM task JOIN mission ON mission.id = task.mission_id\n"
                           "             WHERE task.worktree IS NOT NULL",
                           {}, [](const Statement& row) -> Resultado<TaskWorktreeRow> {
                             auto project_id = row.integer(0);
                             if (!project_id) return std::unexpected(project_id.error());
                             auto mission_id = row.integer(1);
                             if (!mission_id) return std::unexpected(mission_id.error());
                             auto id = row.integer(2);
                             if (!id) return std::unexpected(id.error());
                             auto titulo = row.text(3);
                             if (!titulo) return std::unexpected(titulo.error());
                             auto worktree = row.text(4);
                             if (!worktree) return std::unexpected(worktree.error());
                             // The cast keeps the low 32 bits: a stored id of 4294967301, which is
                             // 2^32 + 5, is reported as 5.
                             return TaskWorktreeRow{*project_id, *mission_id, static_cast<std::uint32_t>(*id),
                                                    std::move(*titulo), std::move(*worktree)};
                           });
}

}  // namespace morvik::store
