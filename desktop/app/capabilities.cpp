#include <initializer_list>
#include <string_view>

#include "desktop/app/app_context.hpp"

namespace morvik::app {
namespace {

struct ServiceOps {
  std::string_view service;
  std::initializer_list<std::string_view> operations;
};

// What the main window may call: of the core services' default sets, the
// operations the window layer answers; one it does not answer is not granted,
// so a page calling it is refused before the call reaches the layer.
const ServiceOps kCoreDefaults[] = {
    {"app", {"name", "version", "identifier"}},
    {"event", {"listen", "unlisten", "emit", "emit_to"}},
    {"window", {"get_all_windows", "scale_factor",  "inner_position", "outer_position",   "inner_size",
                "outer_size",      "is_fullscreen", "is_minimized",   "is_maximized",     "is_focused",
                "is_decorated",    "is_resizable",  "is_maximizable", "is_minimizable",   "is_closable",
                "is_visible",      "is_enabled",    "title",          "is_always_on_top", "internal_toggle_maximize"}},
    {"webview", {"get_all_webviews", "webview_position", "webview_size"}},
};

const ServiceOps kMainExtras[] = {
    {"window", {"minimize", "toggle_maximize", "close", "start_dragging"}},
    {"dialog", {"message", "open", "save"}},
    {"notification",
     {"is_permission_granted", "request_permission", "check_permissions", "permission_state", "notify", "show"}},
    {"opener", {"open_url"}},
};

const ServiceOps kSharingGrant[] = {
    {"event", {"listen", "unlisten"}},
    {"window", {"close", "start_dragging"}},
};

template <std::size_t N>
void grant_all(janela::AccessTable& table, std::string_view label, const ServiceOps (&sets)[N]) {
  for (const auto& set : sets) {
    for (const auto operation : set.operations) {
      table.grant(std::string(label), janela::service_call_name(set.service, operation));
    }
  }
}

}  // namespace

janela::AccessTable build_access_table() {
  janela::AccessTable table;
  grant_all(table, "main", kCoreDefaults);
  grant_all(table, "main", kMainExtras);
  table.allow_urls("main", {"http://*", "https://*"});
  grant_all(table, "compartilhar", kSharingGrant);
  return table;
}

}  // namespace morvik::app
