#include "desktop/comandos/itens_de_inicio.hpp"

#include <gtest/gtest.h>

#include "desktop/comandos/test_frame.hpp"
#include "tests/support/env.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::comandos {
namespace {

TEST(ItensDeInicio, OpensTheAutostartFolderMadeForIt) {
  morvik::test::TempDir home;
  morvik::test::EnvGuard env;
  const auto log = home / "xdg-open.args";
  env.set("HOME", home.path().string());
  // With this variable unset the configuration folder falls back to ".config" under HOME, which is
  // the temporary one.
  env.unset("XDG_CONFIG_HOME");
  env.set("PATH", std::filesystem::path(morvik::test::fake_program("xdg-open/xdg-open")).parent_path().string());
  env.set("FAKE_XDG_OPEN_LOG", log.string());
  test::TestFrame frame;
  registrar_itens_de_inicio(frame.comandos);

  EXPECT_EQ(frame.call(R"({"cmd":"abrir_itens_de_inicio","args":{}})"), "ok null");
  const auto folder = home / ".config/autostart";
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // The answer may arrive before the launched program has written its log, so the test polls for
  // it.
  EXPECT_TRUE(morvik::test::wait_until([&] { return morvik::test::read_file(log) == folder.string() + "\n"; }));
}

}  // namespace
}  // namespace morvik::comandos
