/*
 * Tests the table from build_access_table in two ways: by asking it directly about calls and
 * addresses, and by sending each granted call through an application over a test window system.
 * The first finds grants that are absent or too wide, the second finds grants the window layer
 * would not answer.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/app/app_context.hpp"
#include "desktop/janela/app.hpp"
#include "desktop/janela/test_window_system.hpp"

namespace morvik::app {
namespace {

TEST(Capabilities, EachWindowGetsExactlyItsGrant) {
  const auto table = build_access_table();
  struct Case {
    const char* label;
    const char* call;
    bool allowed;
  };
  // Refusals are listed beside grants because the table works by exact names: window:minimize
  // belongs to main and is refused to compartilhar, and "Main" with a capital gets nothing.
  const Case cases[] = {
      {"compartilhar", "event:listen", true},
      {"compartilhar", "event:unlisten", true},
      {"compartilhar", "window:close", true},
      {"compartilhar", "window:start_dragging", true},
      {"compartilhar", "window:minimize", false},
      {"compartilhar", "window:toggle_maximize", false},
      {"compartilhar", "window:internal_toggle_maximize", false},
      {"compartilhar", "window:inner_size", false},
      {"compartilhar", "dialog:open", false},
      {"compartilhar", "event:emit", false},
      {"compartilhar", "event:emit_to", false},
      {"compartilhar", "notification:notify", false},
      {"compartilhar", "opener:open_url", false},
      {"main", "window:minimize", true},
      {"main", "window:toggle_maximize", true},
      {"main", "window:internal_toggle_maximize", true},
      {"main", "window:is_maximized", true},
      {"main", "window:is_fullscreen", true},
      {"main", "event:emit_to", true},
      {"main", "dialog:open", true},
      {"main", "notification:is_permission_granted", true},
      {"main", "opener:open_url", true},
      {"main", "app:version", true},
      {"main", "window:set_size", false},
      {"main", "window:show", false},
      {"main", "window:create", false},
      {"main", "webview:create_webview", false},
      {"main", "opener:open_path", false},
      {"main", "opener:reveal_item_in_dir", false},
      {"main", "updater:check", false},
      {"main", "updater:download_and_install", false},
      {"main", "global-shortcut:register", false},
      {"main", "log:log", false},
      {"main", "app:bundle_type", false},
      {"main", "window:theme", false},
      {"main", "window:current_monitor", false},
      {"main", "webview:internal_toggle_devtools", false},
      {"main", "notification:batch", false},
      {"main", "menu:new", false},
      {"main", "tray:new", false},
      {"main", "path:join", false},
      {"main", "image:new", false},
      {"main", "resources:close", false},
      {"outra", "event:listen", false},
      {"Main", "window:minimize", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.call);
    // The last argument tells whether the page is the application's own; the same call is repeated
    // below with false, where even a granted one must be refused.
    const auto answer = table.check(c.label, c.call, true);
    EXPECT_EQ(answer.has_value(), c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(answer.error().texto, std::string("Command ") + c.call + " not allowed by ACL");
    }
    EXPECT_FALSE(table.check(c.label, c.call, false)) << "a page from elsewhere gets nothing";
  }
}

// A grant without an operation behind it would only turn the refusal into
// "<call> is not available": every granted call is answered, and succeeds.
TEST(Capabilities, EveryGrantedCallIsAnswered) {
  const auto table = build_access_table();
  for (const char* label : {"main", "compartilhar"}) {
    const auto calls = table.granted(label);
    // An empty list would let the loop below pass without trying a single call.
    EXPECT_FALSE(calls.empty()) << label;
    for (const auto& name : calls) {
      SCOPED_TRACE(std::string(label) + " " + name);
      // A window of its own for each call: closing one must not hide the next.
      janela::test::TestWindowSystem windows;
      // The application gets the same table the calls were listed from, so a refusal here cannot
      // come from a different set of grants.
      janela::App app(windows, {{"Morvik", "0.2.5", "com.morvik.app"}, table, {}, {}});
      for (const char* window : {"main", "compartilhar"}) {
        janela::WindowConfig config;
        config.label = window;
        ASSERT_TRUE(app.create_window(config));
      }
      // One set of arguments serves all the calls, each reading what it needs. The url must be one
      // main may open, or opener:open_url would be refused; a new grant that requires another
      // argument needs it added here.
      const nlohmann::json args = {{"event", "evento"}, {"url", "https://morvik.app/"}, {"title", "t"}};
      windows.send(label, nlohmann::json{{"cmd", name}, {"args", args}}.dump());
      windows.drain();
      // Exactly one reply is required: with none the page would wait on its call, and the check
      // below would have nothing to read.
      ASSERT_EQ(windows.replies.size(), 1u);
      EXPECT_TRUE(windows.replies.front().ok) << windows.replies.front().text;
    }
  }
}

TEST(Capabilities, TheMainWindowOpensOnlyWebAddresses) {
  const auto table = build_access_table();
  for (const char* url : {"https://morvik.app/docs", "http://localhost:3000/"}) {
    EXPECT_TRUE(table.check_url("main", url)) << url;
  }
  for (const char* url :
       {"mailto:ana@example.org", "tel:+5511", "file:///etc/passwd", "javascript:alert(1)", "HTTPS://x", "ftp://x"}) {
    const auto answer = table.check_url("main", url);
    ASSERT_FALSE(answer) << url;
    EXPECT_EQ(answer.error().texto, std::string("Not allowed to open url ") + url);
  }
  // The sharing window has no address patterns, so even an address main may open is refused.
  EXPECT_FALSE(table.check_url("compartilhar", "https://morvik.app/"));
}

}  // namespace
}  // namespace morvik::app
