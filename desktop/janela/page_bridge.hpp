#pragma once
#include <string_view>

namespace morvik::janela {

// The script every page gets before its own scripts run. The page talks to
// the native side through the script-message handler `morvik`: it posts
// {cmd, args} and the promise resolves with the result or rejects with the
// error text; events arrive as calls of `window.__morvikEvento(name, payload)`,
// which the page installs. The script adds `window.__MORVIK__` with `invoke`
// (that call, rejecting with plain text) and `convertFileSrc` (a local file's
// address under the asset protocol), and keeps a file dropped on the window
// from replacing the page.
std::string_view page_bridge_script();

// The name of the script-message handler the page posts to.
inline constexpr const char* kMessageHandlerName = "morvik";

}  // namespace morvik::janela
