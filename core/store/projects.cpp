
/*
 * Runs the SQL behind the store's projects: registering, listing, nicknames, the open tabs and the
 * time spent per day. Project reads share map_project, which takes id, shown name and path by
 * position, so each SELECT feeding it must keep that column order. Recency is a counter in
 * last_opened, not a clock: registering a path gives it one more than the highest value so far.
 * Database errors are passed up unchanged, and a lookup that may find nothing returns an empty
 * optional.
 */
#include "core/base/ascii.hpp"
#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/base/utf8_prefix.hpp"
#include "core/store/statement.hpp"
#include "core/store/store.hpp"

namespace morvik::store {
namespace {

using detail::Statement;

// Counted in code points, not bytes: 40 accented letters fit even though they take 80 bytes.
constexpr std::size_t kNicknameLength = 40;

// The first column that cannot be read fails the whole row, and a NULL counts as such a failure.
Resultado<ProjectRef> map_project(const Statement& row) {
  auto id = row.integer(0);
  if (!id) return std::unexpected(id.error());
  auto name = row.text(1);
  if (!name) return std::unexpected(name.error());
  auto path = row.text(2);
  if (!path) return std::unexpected(path.error());
  return ProjectRef{*id, std::move(*name), std::filesystem::path(std::move(*path))};
}

// The folder's own name: its last component, a trailing separator (or "/.")
// ignored. A root, "." or ".." has no name of its own and takes the whole text.
std::string folder_name(std::string_view path) {
  std::string_view rest = path;
  // Slashes and "/." can alternate, so both are peeled until neither is left: "/srv/app/./"
  // becomes "/srv/app/." and then "/srv/app". The size checks keep "/" and "/." from being
  // emptied.
  for (;;) {
    while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
    if (rest.size() > 2 && rest.ends_with("/.")) {
      rest.remove_suffix(2);
      continue;
    }
    break;
  }
  const std::size_t slash = rest.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  // "/" leaves an empty last part and "/srv/.." leaves "..", so both return the path as it was
  // given.
  if (last.empty() || last == "." || last == "..") return std::string(path);
  return std::string(last);
}

// The nickname hides the stored name while it is not NULL. Callers append their own WHERE or ORDER
// BY.
constexpr std::string_view kSelectProject = "SELECT id, COALESCE(nickname, name), path FROM project";

}  // namespace

// A project is identified by its path text, so "/srv/app" and "/srv/app/" are two rows. When the
// path is already there, only last_opened changes, which keeps the id, name and nickname. The
// first project ever gets 0 + 1 = 1.
StoreResult<ProjectRef> Store::upsert_project(const std::filesystem::path& path) {
  const std::string text = utf8_lossy(path.native());
  const std::string name = folder_name(text);
  auto registered =
      detail::execute(db_,
                      "INSERT INTO project (name, path, last_opened)\n"
                      "         VALUES (?1, ?2, (SELECT COALESCE(MAX(last_opened), 0) + 1 FROM project))\n"
                      "         ON CONFLICT(path) DO UPDATE SET last_opened = (SELECT MAX(last_opened) + 1 "
                      "FROM project)",
                      {name, text});
  if (!registered) return std::unexpected(registered.error());
  // Looked up by the same converted text that was inserted; the raw path could differ from it
  // where bytes were not UTF-8.
  return detail::query_one(db_, std::string(kSelectProject) + " WHERE path = ?1", {text}, map_project);
}

StoreResult<std::optional<ProjectRef>> Store::get_project(std::int64_t id) {
  return detail::query_optional(db_, std::string(kSelectProject) + " WHERE id = ?1", {id}, map_project);
}

// No ORDER BY, so callers must not count on any order.
StoreResult<std::vector<ProjectRef>> Store::list_projects() {
  return detail::query_all(db_, kSelectProject, {}, map_project);
}

// SQLite takes a negative limit as no limit, and 0 gives an empty list.
StoreResult<std::vector<ProjectRef>> Store::recent_projects(std::int64_t limit) {
  return detail::query_all(db_, std::string(kSelectProject) + " ORDER BY last_opened DESC LIMIT ?1", {limit},
                           map_project);
}

StoreResult<std::optional<ProjectRef>> Store::most_recent_project() {
  return detail::query_optional(db_, std::string(kSelectProject) + " ORDER BY last_opened DESC LIMIT 1", {},
                                map_project);
}

StoreResult<std::int64_t> Store::count_projects() {
  return detail::query_one(db_, "SELECT COUNT(*) FROM project", {},
                           [](const Statement& row) { return row.integer(0); });
}

StoreResult<ProjectRef> Store::rename_project(std::int64_t id, std::string_view name) {
  const std::string valid = utf8_lossy(name);
  const std::string_view trimmed = trim_unicode_whitespace(valid);
  std::optional<std::string> nickname;
  // Trimmed before the cut, so a blank that lands on position 40 stays. A name of blanks alone
  // leaves the optional empty, which stores NULL and brings the folder's name back.
  if (!trimmed.empty()) nickname = std::string(first_code_points(trimmed, kNicknameLength));
  auto updated = detail::execute(db_, "UPDATE project SET nickname = ?1 WHERE id = ?2", {nickname, id});
  if (!updated) return std::unexpected(updated.error());
  // An UPDATE that matches no row still succeeds, so an unknown id shows up only when the project
  // is read back.
  auto project = get_project(id);
  if (!project) return std::unexpected(project.error());
  if (!*project) return falha(tr("projeto não encontrado", "project not found"));
  return std::move(**project);
}

// Returns the saved tabs in order, or the most recent project as a suggestion when no tab can be
// shown. The suggestion is not written to the database.
StoreResult<OpenTabs> Store::load_open_tabs() {
  auto tabs =
      detail::query_all(db_,
                        "SELECT project.id, COALESCE(project.nickname, project.name), project.path FROM open_tab\n"
                        "         JOIN project ON project.id = open_tab.project_id\n"
                        "         ORDER BY open_tab.position",
                        {}, map_project);
  if (!tabs) return std::unexpected(tabs.error());
  if (tabs->empty()) {
    auto recent = most_recent_project();
    if (!recent) return std::unexpected(recent.error());
    // No projects at all: no tabs, no active one and no suggestion.
    if (!*recent) return OpenTabs{};
    const std::int64_t id = (*recent)->id;
    return OpenTabs{{std::move(**recent)}, id, true};
  }
  auto stored = detail::query_optional(db_, "SELECT value FROM app_state WHERE key = 'active_project'", {},
                                       [](const Statement& row) { return row.text(0); });
  if (!stored) return std::unexpected(stored.error());
  // The first tab is active unless the stored id parses and belongs to one of the tabs. With tabs
  // 2 and 1, a stored "1" picks 1, while "999" or "abc" leaves 2.
  std::int64_t active = tabs->front().id;
  if (*stored) {
    if (auto id = parse_decimal<std::int64_t>(**stored, true)) {
      for (const ProjectRef& tab : *tabs) {
        if (tab.id == *id) active = *id;
      }
    }
  }
  return OpenTabs{std::move(*tabs), active};
}

// Replaces the whole strip inside one transaction, so a failing insert, such as an id given twice,
// brings back the former tabs and active project.
StoreResult<void> Store::save_open_tabs(const std::vector<std::int64_t>& ids, std::optional<std::int64_t> active) {
  return detail::in_transaction(db_, detail::Begin::deferred, [&]() -> StoreResult<void> {
    if (auto r = detail::execute(db_, "DELETE FROM open_tab"); !r) return std::unexpected(r.error());
    std::int64_t position = 0;
    for (std::int64_t id : ids) {
      // Positions run from 0 in the order of the list, which load_open_tabs sorts by.
      auto r = detail::execute(db_, "INSERT INTO open_tab (project_id, position) VALUES (?1, ?2)", {id, position++});
      if (!r) return std::unexpected(r.error());
    }
    // Stored as decimal text, the form load_open_tabs parses. Without an active project the key is
    // removed, and loading then falls back to the first tab.
    auto r = active ? detail::execute(db_,
                                      "INSERT INTO app_state (key, value) VALUES ('active_project', ?1)\n"
                                      "         ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                      {std::to_string(*active)})
                    : detail::execute(db_, "DELETE FROM app_state WHERE key = 'active_project'");
    if (!r) return std::unexpected(r.error());
    return {};
  });
}

// Keeps one row per project and day and adds to it: 60 and then 30 give 90. A negative amount
// takes time off.
StoreResult<void> Store::add_project_time(std::int64_t project_id, std::string_view dia, std::int64_t segundos) {
  auto r =
      detail::execute(db_,
                      "INSERT INTO project_time (project_id, dia, segundos) VALUES (?1, ?2, ?3)\n"
                      "         ON CONFLICT(project_id, dia) DO UPDATE SET segundos = segundos + excluded.segundos",
                      {project_id, dia, segundos});
  if (!r) return std::unexpected(r.error());
  return {};
}

// The CASE yields NULL for other days, which SUM skips. A SUM with no values is NULL, hence the
// COALESCE to 0. Without GROUP BY the query gives one row even for a project with no time, so
// query_one finds its row.
StoreResult<ProjectTimeTotals> Store::project_time_totals(std::int64_t project_id, std::string_view dia) {
  return detail::query_one(db_,
                           "SELECT COALESCE(SUM(CASE WHEN dia = ?2 THEN segundos END), 0), COALESCE(SUM(segundos), 0)\n"
                           "         FROM project_time WHERE project_id = ?1",
                           {project_id, dia}, [](const Statement& row) -> Resultado<ProjectTimeTotals> {
                             auto day = row.integer(0);
                             if (!day) return std::unexpected(day.error());
                             auto total = row.integer(1);
                             if (!total) return std::unexpected(total.error());
                             return ProjectTimeTotals{*day, *total};
                           });
}

}  // namespace morvik::store
