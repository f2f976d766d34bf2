#pragma once
#include <string_view>

namespace morvik::janela {

// The script every page gets before its own scripts run: `window.__MORVIK__`,
// the page's side of the bridge (commands, events, window control, dialogs,
// the URL opener, notifications, the asset protocol, drag regions).
std::string_view page_bridge_script();

// The name of the script-message handler the bridge posts to.
inline constexpr const char* kMessageHandlerName = "morvik";

}  // namespace morvik::janela
