/*
 * Checks how a pane id leads to a project folder, for a pane found in a tab's layout and for one
 * known only by its role in a mission.
 */
#include "desktop/estado/arquivos_do_painel.hpp"

#include <gtest/gtest.h>

#include "core/workspace/layout.hpp"
#include "desktop/estado/test_app_state.hpp"

namespace morvik::estado {
namespace {

TEST(ProjectPathOfPane, FindsTheProjectOfALayoutPaneAndOfAnOpenMissionsPane) {
  const morvik::test::TempDir data;
  auto st = test::make_app_state(data);
  store::Node layout = workspace::new_layout();
  const std::string layout_pane = workspace::pane_ids(layout).front();
  // The tab and the mission below share project id 7, which is what joins the mission's pane to
  // /src/loja.
  st->workspace.lock()->tabs.push_back({"loja", "/src/loja", 7, std::move(layout)});
  OpenMission mission;
  mission.project_id = 7;
  st->open_missions.lock()->missions.emplace(3, std::move(mission));
  st->pane_roles.lock()->insert_or_assign("maestro-3-x", MaestroPane{3});
  // Both panes have a role, but only mission 3 was put among the open ones.
  st->pane_roles.lock()->insert_or_assign("maestro-4-x", MaestroPane{4});

  EXPECT_EQ(project_path_of_pane(*st, layout_pane), std::filesystem::path("/src/loja"));
  EXPECT_EQ(project_path_of_pane(*st, "maestro-3-x"), std::filesystem::path("/src/loja"));
  EXPECT_EQ(project_path_of_pane(*st, "maestro-4-x"), std::nullopt);  // its mission is not open
  EXPECT_EQ(project_path_of_pane(*st, "nowhere"), std::nullopt);

  st->workspace.lock()->tabs.clear();
  EXPECT_EQ(project_path_of_pane(*st, "maestro-3-x"), std::nullopt);  // its project is closed
}

}  // namespace
}  // namespace morvik::estado
