/*
 * Turns the workspace and the shared panes into JSON for the page, and gives the TypeScript types
 * that describe it. `workspace_view` copies what is needed out of the live workspace, and the
 * codecs then write from that copy alone. Each `write` has a `ts` beside it that spells the same
 * keys by hand, so a key changed in one must be changed in the other.
 */
#include "desktop/estado/views.hpp"

#include <typeinfo>

#include "core/base/utf8.hpp"
#include "core/store/layout_json.hpp"

namespace morvik::estado {

// Filled by position, so the order must follow the fields of `WorkspaceView`; `por_ler` becomes
// `lendo_git` here.
WorkspaceView workspace_view(const Workspace& ws) { return {ws.tabs, ws.active, ws.warnings, ws.sem_git, ws.por_ler}; }

// Leaves the layout out: callers write it as a sibling key, next to the project object.
void write_project_ref(json::Writer& w, const OpenProject& project) {
  w.begin_object();
  w.key("id");
  w.i64(project.id);
  w.key("name");
  w.string(project.name);
  w.key("path");
  json::Codec<std::filesystem::path>::write(w, project.path);
  w.end_object();
}

std::string project_ref_ts(json::TiposTs& tipos) {
  // The declaration depends on `reservar`, but the name is returned either way, so several types
  // can refer to `Projeto`.
  if (tipos.reservar("Projeto", typeid(OpenProject))) {
    tipos.declarar("Projeto", "export interface Projeto {\n  id: number;\n  name: string;\n  path: string;\n}");
  }
  return "Projeto";
}

}  // namespace morvik::estado

namespace morvik::json {
namespace {

void write_ids(Writer& w, std::string_view key, const std::set<std::int64_t>& ids) {
  w.key(key);
  w.begin_array();
  // A set iterates in ascending order, so the ids do not follow the tabs: 7 and 3 go out as [3,7].
  // An empty set gives [].
  for (const std::int64_t id : ids) w.i64(id);
  w.end_array();
}

}  // namespace

void Codec<estado::WorkspaceView>::write(Writer& w, const estado::WorkspaceView& view) {
  w.begin_object();
  w.key("tabs");
  w.begin_array();
  // The array keeps the tab order, which the page has no other field to learn from.
  for (const auto& tab : view.tabs) {
    w.begin_object();
    w.key("project");
    estado::write_project_ref(w, tab);
    w.key("layout");
    Codec<store::Node>::write(w, tab.layout);
    w.end_object();
  }
  w.end_array();
  w.key("active");
  Codec<std::optional<std::int64_t>>::write(w, view.active);
  w.key("warnings");
  w.begin_object();
  for (const auto& [id, text] : view.warnings) {
    // JSON object keys are strings, so project 12 is written under "12", matching the
    // `Record<string, string>` declared below.
    w.key(std::to_string(id));
    w.string(text);
  }
  w.end_object();
  write_ids(w, "semGit", view.sem_git);
  write_ids(w, "lendoGit", view.lendo_git);
  w.end_object();
}

std::string Codec<estado::WorkspaceView>::ts(TiposTs& tipos) {
  if (tipos.reservar("WorkspaceView", typeid(estado::WorkspaceView))) {
    // Calling this also declares `Projeto` if it is still needed, as the `Node` codec's `ts` is
    // asked for the layout's type.
    const std::string projeto = estado::project_ref_ts(tipos);
    tipos.declarar(
        "WorkspaceView",
        "export interface WorkspaceView {\n  tabs: { project: " + projeto +
            "; layout: " + Codec<store::Node>::ts(tipos) +
            " }[];\n  active: number | null;\n  warnings: Record<string, string>;\n  semGit: number[];\n  lendoGit: "
            "number[];\n}");
  }
  return "WorkspaceView";
}

std::string Codec<estado::PaineisCompartilhados>::ts(TiposTs& tipos) {
  if (tipos.reservar("PaineisCompartilhados", typeid(estado::PaineisCompartilhados))) {
    tipos.declarar("PaineisCompartilhados",
                   "export interface PaineisCompartilhados {\n  projeto: " + estado::project_ref_ts(tipos) +
                       ";\n  layout: " + Codec<store::Node>::ts(tipos) + ";\n}");
  }
  return "PaineisCompartilhados";
}

void Codec<estado::PaineisCompartilhados>::write(Writer& w, const estado::PaineisCompartilhados& view) {
  w.begin_object();
  w.key("projeto");
  estado::write_project_ref(w, view.projeto);
  w.key("layout");
  // The layout comes from inside the project record but is written beside `projeto`, as the
  // declared type has it.
  Codec<store::Node>::write(w, view.projeto.layout);
  w.end_object();
}

}  // namespace morvik::json
