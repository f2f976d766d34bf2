#include <initializer_list>
#include <string_view>

#include "desktop/app/app_context.hpp"

namespace morvik::app {
namespace {

struct ServiceOps {
  std::string_view service;
  std::initializer_list<std::string_view> operations;
};

// The default sets of the core services, granted to the main window whole.
const ServiceOps kCoreDefaults[] = {
    {"app", {"name", "version", "identifier", "framework_version", "bundle_type", "supports_multiple_windows",
             "register_listener", "remove_listener"}},
    {"event", {"listen", "unlisten", "emit", "emit_to"}},
    {"window", {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
                "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
                "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "theme",
                "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
                "cursor_position", "is_always_on_top", "activity_name", "scene_identifier",
                "internal_toggle_maximize"}},
    {"webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {"menu", {"new", "create_default", "items", "get", "text", "set_text", "append", "prepend", "insert", "remove",
              "remove_at", "popup", "set_as_app_menu", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
              "set_as_help_menu_for_nsapp", "is_enabled", "set_enabled", "is_checked", "set_checked",
              "set_accelerator", "set_icon"}},
    {"tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
              "set_menu", "set_tooltip", "set_title", "set_visible", "set_temp_dir_path",
              "set_show_menu_on_left_click"}},
    {"path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
    {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"resources", {"close"}},
};

const ServiceOps kMainExtras[] = {
    {"window", {"minimize", "toggle_maximize", "close", "start_dragging"}},
    {"dialog", {"message", "open", "save"}},
    {"notification", {"is_permission_granted", "request_permission", "check_permissions", "permission_state",
                      "notify", "show", "batch", "cancel", "get_pending", "get_active", "remove_active",
                      "register_action_types", "register_listener", "list_channels", "create_channel",
                      "delete_channel"}},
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
