#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "desktop/comandos/projetos.hpp"
#include "desktop/comandos/test_frame.hpp"
#include "desktop/paineis/lancamento.hpp"
#include "desktop/paineis/test_paineis.hpp"

namespace morvik::paineis {
namespace {

// The page asked for a pane's terminal just as its project's tab closed on
// the task pool: the spawn found the project open, the close tore its panes
// down before the terminal was there. That terminal must not outlive the tab.
TEST(ClosingAProject, EndsATerminalSpawnedAcrossTheClose) {
  test::PaneWorld world;
  comandos::test::TestFrame frame;
  frame.app.managed().manage(world.st);
  comandos::registrar_comandos_de_projetos(frame.comandos);
  auto& st = *world.st;
  const std::string pane = world.open_pane();

  std::optional<estado::KeyedLocks::Guard> launches(st.keyed_locks.acquire(pane));
  Resultado<PtySpawnResult> spawned = falha(std::string("sem resposta"));
  std::thread page([&] { spawned = pty_spawn(st, world.ui, pane, 80, 24); });
  // Past its project check, waiting for the pane's launches.
  ASSERT_TRUE(morvik::test::wait_until([&] { return st.keyed_locks.awaited(pane); }));
  EXPECT_TRUE(frame.call(R"({"cmd":"close_project","args":{"id":1}})").starts_with("ok "));
  launches.reset();
  page.join();

  EXPECT_FALSE(st.pty.terminal_exists(pane));
  ASSERT_FALSE(spawned.has_value());
  EXPECT_EQ(spawned.error().texto, "painel não pertence a nenhum projeto aberto");
  frame.windows.drain();
}

}  // namespace
}  // namespace morvik::paineis
