/*
 * Keeps per-project layouts and per-pane state: saved output, the size it was printed at, the
 * resumable session and a taken flag. Each kind has its own table, and the saves of layouts,
 * output, sizes and sessions are upserts, which need a unique key on project_id or pane. Loads
 * tell a missing row, an empty optional, from a failed read, an error. Output and size are saved
 * by separate calls, so a reader can meet one without the other.
 */
#include <limits>

#include "core/store/layout_json.hpp"
#include "core/store/statement.hpp"
#include "core/store/store.hpp"

namespace morvik::store {

using detail::Statement;

// A stored text that does not read is an error for the caller to judge; the
// row stays as it is.
StoreResult<std::optional<Node>> Store::load_layout(std::int64_t project_id) {
  auto text = detail::query_optional(db_, "SELECT json FROM layout WHERE project_id = ?1", {project_id},
                                     [](const Statement& row) { return row.text(0); });
  if (!text) return std::unexpected(text.error());
  // No row means that no layout was saved, which is a successful empty result and not an error.
  if (!*text) return std::optional<Node>{};
  auto tree = read_saved_node_json(**text);
  if (!tree) return std::unexpected(tree.error());
  return std::optional<Node>(std::move(*tree));
}

StoreResult<void> Store::save_layout(std::int64_t project_id, const Node& tree) {
  std::string text;
  text.reserve(128);
  // The tree is turned into text before the database is touched, so a tree that cannot be written
  // leaves the stored layout as it was.
  if (auto written = write_node_json(tree, text); !written) return written;
  auto r = detail::execute(db_,
                           "INSERT INTO layout (project_id, json) VALUES (?1, ?2)\n"
                           "         ON CONFLICT(project_id) DO UPDATE SET json = excluded.json",
                           {project_id, text});
  if (!r) return std::unexpected(r.error());
  return {};
}

// Gives the stored bytes, or an empty optional when the pane has no row; a pane saved with no
// output is thus distinct from one not saved.
StoreResult<std::optional<std::string>> Store::load_scrollback(std::string_view pane) {
  return detail::query_optional(db_, "SELECT bytes FROM scrollback WHERE pane = ?1", {pane},
                                [](const Statement& row) { return row.blob(0); });
}

StoreResult<void> Store::save_scrollback(std::string_view pane, std::string_view bytes) {
  // The bytes are wrapped to be bound as a blob, matching the blob read in load_scrollback. Passed
  // bare, they would look like the pane argument, which is bound as text.
  auto r = detail::execute(db_,
                           "INSERT INTO scrollback (pane, bytes) VALUES (?1, ?2)\n"
                           "         ON CONFLICT(pane) DO UPDATE SET bytes = excluded.bytes",
                           {pane, detail::Blob{bytes}});
  if (!r) return std::unexpected(r.error());
  return {};
}

// Not one transaction: the output goes first, and a failure of the second
// delete leaves a size without output, which every reader tolerates.
StoreResult<void> Store::delete_scrollback(std::string_view pane) {
  // Deleting a pane that has no row is not an error in SQLite, so repeating the call after a
  // failure is possible.
  if (auto r = detail::execute(db_, "DELETE FROM scrollback WHERE pane = ?1", {pane}); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = detail::execute(db_, "DELETE FROM scrollback_size WHERE pane = ?1", {pane}); !r) {
    return std::unexpected(r.error());
  }
  return {};
}

// Both numbers are read with bounds 0 to 65535, the range of the 16-bit fields, before they are
// narrowed. A bare cast would turn a stored 70000 into 4464.
StoreResult<std::optional<ScrollbackSize>> Store::load_scrollback_size(std::string_view pane) {
  constexpr std::int64_t kMax = std::numeric_limits<std::uint16_t>::max();
  return detail::query_optional(
      db_, "SELECT cols, rows FROM scrollback_size WHERE pane = ?1", {pane},
      [](const Statement& row) -> Resultado<ScrollbackSize> {
        auto cols = row.integer_in(0, 0, kMax);
        if (!cols) return std::unexpected(cols.error());
        auto rows = row.integer_in(1, 0, kMax);
        if (!rows) return std::unexpected(rows.error());
        return ScrollbackSize{static_cast<std::uint16_t>(*cols), static_cast<std::uint16_t>(*rows)};
      });
}

StoreResult<void> Store::save_scrollback_size(std::string_view pane, std::uint16_t cols, std::uint16_t rows) {
  auto r = detail::execute(db_,
                           "INSERT INTO scrollback_size (pane, cols, rows) VALUES (?1, ?2, ?3)\n"
                           "         ON CONFLICT(pane) DO UPDATE SET cols = excluded.cols, rows = excluded.rows",
                           {pane, std::int64_t{cols}, std::int64_t{rows}});
  if (!r) return std::unexpected(r.error());
  return {};
}

// The two texts come back as stored; whether the agent is a known kind is not checked here.
StoreResult<std::optional<PaneSession>> Store::get_pane_session(std::string_view pane) {
  return detail::query_optional(db_, "SELECT agent, session FROM pane_session WHERE pane = ?1", {pane},
                                [](const Statement& row) -> Resultado<PaneSession> {
                                  auto agent = row.text(0);
                                  if (!agent) return std::unexpected(agent.error());
                                  auto session = row.text(1);
                                  if (!session) return std::unexpected(session.error());
                                  return PaneSession{std::move(*agent), std::move(*session)};
                                });
}

// One statement replaces both columns, so a session is not left beside the agent of an earlier
// one.
StoreResult<void> Store::set_pane_session(std::string_view pane, std::string_view agent, std::string_view session) {
  auto r =
      detail::execute(db_,
                      "INSERT INTO pane_session (pane, agent, session) VALUES (?1, ?2, ?3)\n"
                      "         ON CONFLICT(pane) DO UPDATE SET agent = excluded.agent, session = excluded.session",
                      {pane, agent, session});
  if (!r) return std::unexpected(r.error());
  return {};
}

StoreResult<void> Store::delete_pane_session(std::string_view pane) {
  if (auto r = detail::execute(db_, "DELETE FROM pane_session WHERE pane = ?1", {pane}); !r) {
    return std::unexpected(r.error());
  }
  return {};
}

// EXISTS yields one row, 0 or 1, even for an unknown pane, so this reads exactly one row and needs
// no optional.
StoreResult<bool> Store::pane_request_taken(std::string_view pane) {
  return detail::query_one(db_, "SELECT EXISTS(SELECT 1 FROM pane_request_taken WHERE pane = ?1)", {pane},
                           [](const Statement& row) { return row.flag(0); });
}

// The presence of the row is the flag. Setting it twice or clearing it when absent succeeds
// without a change, as the insert ignores an existing pane and the delete may match nothing.
StoreResult<void> Store::set_pane_request_taken(std::string_view pane, bool taken) {
  // Both statements take the pane as their single parameter, so one call can run either.
  const char* sql = taken ? "INSERT OR IGNORE INTO pane_request_taken (pane) VALUES (?1)"
                          : "DELETE FROM pane_request_taken WHERE pane = ?1";
  if (auto r = detail::execute(db_, sql, {pane}); !r) return std::unexpected(r.error());
  return {};
}

}  // namespace morvik::store
