#pragma once
// The attachment commands through the command frame, over one open project
// (id 7) that is a real git repository, with a folder outside it for sources.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "desktop/anexos/comandos_anexos.hpp"
#include "desktop/comandos/test_frame.hpp"
#include "desktop/estado/test_app_state.hpp"
#include "tests/support/git_repo.hpp"
#include "tests/support/language.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::anexos::test {
// A file's `test::` finds the shared helpers too, wherever a batch of test
// files has declared this namespace before it.
using namespace morvik::test;

inline constexpr std::int64_t kProject = 7;

struct AttachmentCommands : ::testing::Test {
  morvik::test::LanguageGuard pt{false};
  morvik::test::GitEnvironment git_env;
  morvik::test::GitRepo project;
  morvik::test::TempDir data;
  morvik::test::TempDir outside;
  comandos::test::TestFrame frame;
  std::shared_ptr<estado::AppState> st;

  explicit AttachmentCommands(store::Node layout) {
    estado::Workspace workspace;
    workspace.tabs.push_back({"projeto", project.path(), kProject, std::move(layout)});
    workspace.active = kProject;
    st = estado::test::make_app_state(data, system_clock(), std::move(workspace));
    frame.app.managed().manage(st);
    registrar_comandos_de_anexos(frame.comandos);
  }
  std::string call(std::string_view cmd, const nlohmann::json& args) {
    return frame.call(fmt::format(R"({{"cmd":"{}","args":{}}})", cmd, args.dump()));
  }
  static nlohmann::json answer(const std::string& reply) {
    EXPECT_TRUE(reply.starts_with("ok ")) << reply;
    return reply.starts_with("ok ") ? nlohmann::json::parse(reply.substr(3)) : nlohmann::json::array();
  }
};

}  // namespace morvik::anexos::test
