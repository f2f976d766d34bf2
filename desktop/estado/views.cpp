#include "desktop/estado/views.hpp"

#include "core/base/utf8.hpp"
#include "core/store/layout_json.hpp"

namespace morvik::estado {

WorkspaceView workspace_view(const Workspace& ws) { return {ws.tabs, ws.active, ws.warnings}; }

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

void write_layout(json::Writer& w, const store::Node& layout) {
  std::string text;
  text.reserve(128);
  if (auto written = store::write_node_json(layout, text); !written) {
    w.fail(written.error().texto);
    w.null();
    return;
  }
  w.raw(text);
}

}  // namespace morvik::estado

namespace morvik::json {

void Codec<estado::WorkspaceView>::write(Writer& w, const estado::WorkspaceView& view) {
  w.begin_object();
  w.key("tabs");
  w.begin_array();
  for (const auto& tab : view.tabs) {
    w.begin_object();
    w.key("project");
    estado::write_project_ref(w, tab);
    w.key("layout");
    estado::write_layout(w, tab.layout);
    w.end_object();
  }
  w.end_array();
  w.key("active");
  Codec<std::optional<std::int64_t>>::write(w, view.active);
  w.key("warnings");
  w.begin_object();
  for (const auto& [id, text] : view.warnings) {
    w.key(std::to_string(id));
    w.string(text);
  }
  w.end_object();
  w.end_object();
}

void Codec<estado::PaineisCompartilhados>::write(Writer& w, const estado::PaineisCompartilhados& view) {
  w.begin_object();
  w.key("projeto");
  estado::write_project_ref(w, view.projeto);
  w.key("layout");
  estado::write_layout(w, view.projeto.layout);
  w.end_object();
}

}  // namespace morvik::json
