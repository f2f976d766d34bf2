#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "desktop/comandos/test_frame.hpp"
#include "desktop/paineis/comandos.hpp"
#include "desktop/paineis/test_paineis.hpp"

namespace morvik::paineis {
namespace {

using namespace std::chrono_literals;

// The page's limits, with a view that never answers waited for as long as
// the test lasts: a terminal waiting on a window that acknowledges nothing
// would never finish its output here.
constexpr pty::OutputFlowLimits kPatientFlow{
    .high = pty::kPageOutputFlow.high, .low = pty::kPageOutputFlow.low, .stall = std::chrono::hours(1)};

struct SharedPane : test::PaneWorld {
  comandos::test::TestFrame frame;
  std::string pane = open_pane();

  SharedPane() : test::PaneWorld(system_clock(), kPatientFlow) {
    frame.app.managed().manage(st);
    registrar_comandos_de_paineis(frame.comandos);
  }
  std::string call(const std::string& window, std::string_view cmd, const std::string& args) {
    return frame.call(window, fmt::format(R"({{"cmd":"{}","args":{}}})", cmd, args));
  }
  bool exists(const char* name) const { return std::filesystem::exists(folder() / name); }
};

// The sharing window draws a shared pane without acknowledging what it drew:
// joining it there must not make the terminal wait on that window, or a
// shared agent stops printing while the main window is hidden.
TEST(SharingWindow, JoiningARunningPaneDoesNotHoldItsOutputWhileTheMainWindowIsHidden) {
  SharedPane w;
  ASSERT_TRUE(w.run_in(w.pane, {"sh", "-c",
                                "while [ ! -e go ]; do sleep 0.05; done; head -c 3000000 /dev/zero | tr '\\0' x; "
                                ": > done; exec sleep 600"}));
  EXPECT_EQ(w.call("main", "pty_drawn", fmt::format(R"({{"pane":"{}","drawn":false}})", w.pane)), "ok null");
  const auto joined =
      w.call("compartilhar", "pty_spawn", fmt::format(R"({{"pane":"{}","cols":80,"rows":24}})", w.pane));
  ASSERT_TRUE(joined.starts_with("ok ")) << joined;

  morvik::test::write_file(w.folder() / "go", "");
  EXPECT_TRUE(morvik::test::wait_until([&] { return w.exists("done"); }, 60s));
}

}  // namespace
}  // namespace morvik::paineis
