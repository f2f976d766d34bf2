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
      {"compartilhar", "plugin:event|listen", true},
      {"compartilhar", "plugin:event|unlisten", true},
      {"compartilhar", "plugin:window|close", true},
      {"compartilhar", "plugin:window|start_dragging", true},
      {"compartilhar", "plugin:window|minimize", false},
      {"compartilhar", "plugin:window|toggle_maximize", false},
      {"compartilhar", "plugin:window|internal_toggle_maximize", false},
      {"compartilhar", "plugin:window|inner_size", false},
      {"compartilhar", "plugin:dialog|open", false},
      {"compartilhar", "plugin:event|emit", false},
      {"compartilhar", "plugin:event|emit_to", false},
      {"compartilhar", "plugin:notification|notify", false},
      {"compartilhar", "plugin:opener|open_url", false},
      {"main", "plugin:window|minimize", true},
      {"main", "plugin:window|toggle_maximize", true},
      {"main", "plugin:window|internal_toggle_maximize", true},
      {"main", "plugin:window|is_maximized", true},
      {"main", "plugin:window|is_fullscreen", true},
      {"main", "plugin:event|emit_to", true},
      {"main", "plugin:dialog|open", true},
      {"main", "plugin:notification|is_permission_granted", true},
      {"main", "plugin:opener|open_url", true},
      {"main", "plugin:app|version", true},
      {"main", "plugin:path|join", true},
      {"main", "plugin:window|set_size", false},
      {"main", "plugin:window|show", false},
      {"main", "plugin:window|create", false},
      {"main", "plugin:webview|create_webview", false},
      {"main", "plugin:opener|open_path", false},
      {"main", "plugin:opener|reveal_item_in_dir", false},
      {"main", "plugin:updater|check", false},
      {"main", "plugin:updater|download_and_install", false},
      {"main", "plugin:global-shortcut|register", false},
      {"main", "plugin:log|log", false},
      {"outra", "plugin:event|listen", false},
      {"Main", "plugin:window|minimize", false},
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
