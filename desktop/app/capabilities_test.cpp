#include <gtest/gtest.h>

#include "desktop/app/app_context.hpp"

namespace morvik::app {
namespace {

TEST(Capabilities, EachWindowGetsExactlyItsGrant) {
  const auto table = build_access_table();
  struct Case {
    const char* label;
    const char* call;
    bool allowed;
  };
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
      {"main", "path:join", true},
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
      {"outra", "event:listen", false},
      {"Main", "window:minimize", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.call);
    const auto answer = table.check(c.label, c.call, true);
    EXPECT_EQ(answer.has_value(), c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(answer.error().texto, std::string("Command ") + c.call + " not allowed by ACL");
    }
    EXPECT_FALSE(table.check(c.label, c.call, false)) << "a page from elsewhere gets nothing";
  }
}

TEST(Capabilities, TheMainWindowOpensOnlyWebAddresses) {
  const auto table = build_access_table();
  for (const char* url : {"https://morvik.app/docs", "http://localhost:3000/"}) {
    EXPECT_TRUE(table.check_url("main", url)) << url;
  }
  for (const char* url : {"mailto:ana@example.org", "tel:+5511", "file:///etc/passwd", "javascript:alert(1)",
                          "HTTPS://x", "ftp://x"}) {
    const auto answer = table.check_url("main", url);
    ASSERT_FALSE(answer) << url;
    EXPECT_EQ(answer.error().texto, std::string("Not allowed to open url ") + url);
  }
  EXPECT_FALSE(table.check_url("compartilhar", "https://morvik.app/"));
}

}  // namespace
}  // namespace morvik::app
