// The screenshot shortcut at set-up over a window system whose shortcut
// service can be refused, and its press.
#include "desktop/anexos/atalho_print.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "desktop/comandos/test_frame.hpp"
#include "desktop/estado/test_app_state.hpp"
#include "tests/support/language.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::anexos {
namespace {

struct ScreenshotShortcut : ::testing::Test {
  morvik::test::LanguageGuard pt{false};
  morvik::test::TempDir data;
  comandos::test::TestFrame frame;
  std::shared_ptr<estado::AppState> st = estado::test::make_app_state(data);

  std::optional<std::string> stored() {
    auto value = st->store.lock()->get_app_state("atalho_print_erro");
    return value && *value ? std::optional(**value) : std::nullopt;
  }
};

TEST_F(ScreenshotShortcut, ARefusalIsStoredAndTheNextStartThatTakesItClearsIt) {
  frame.windows.shortcut_service_error = "esta sessão gráfica não é X11";
  register_screenshot_shortcut(frame.app, *st);
  EXPECT_EQ(stored(), "plugin de atalho global: esta sessão gráfica não é X11");
  EXPECT_TRUE(frame.windows.global_shortcuts.empty());
  {
    const morvik::test::LanguageGuard en(true);
    frame.windows.shortcut_service_error = "this graphical session is not X11";
    register_screenshot_shortcut(frame.app, *st);
  }
  EXPECT_EQ(stored(), "global shortcut plugin: this graphical session is not X11");

  // A key combination another program holds is stored in the service's own words.
  frame.windows.shortcut_service_error.reset();
  frame.windows.shortcut_error = "<Alt><Shift>p já está em uso por outro programa";
  register_screenshot_shortcut(frame.app, *st);
  EXPECT_EQ(stored(), "<Alt><Shift>p já está em uso por outro programa");

  frame.windows.shortcut_error.reset();
  register_screenshot_shortcut(frame.app, *st);
  EXPECT_EQ(stored(), "");
  EXPECT_EQ(frame.windows.global_shortcuts, std::vector{janela::kAtalhoPrint});
}

// What a press then does is the application's shortcut handler's; here it
// only has to reach it, once per key-down.
TEST_F(ScreenshotShortcut, EachPressReachesTheApplicationsShortcutHandler) {
  std::vector<std::pair<janela::Atalho, bool>> reported;
  frame.app.set_shortcut_handler(
      [&](janela::App&, const janela::Atalho& atalho, bool pressed) { reported.emplace_back(atalho, pressed); });
  register_screenshot_shortcut(frame.app, *st);
  EXPECT_FALSE(frame.windows.global_key(janela::kAtalhoDitado));
  ASSERT_TRUE(frame.windows.global_key(janela::kAtalhoPrint));
  ASSERT_TRUE(frame.windows.global_key(janela::kAtalhoPrint));
  const std::vector<std::pair<janela::Atalho, bool>> expected(2, {janela::kAtalhoPrint, true});
  EXPECT_EQ(reported, expected);
}

}  // namespace
}  // namespace morvik::anexos
