/*
 * Checks how one command parameter is decoded from a JSON argument object, down to the exact
 * wording of each refusal. The decoded helper folds success and failure into one string, so a
 * table row can state either. The arguments are parsed by nlohmann::json first, so the errors come
 * from a parsed value and carry no line or column.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/agent_kind.hpp"
#include "core/base/json.hpp"

namespace morvik::json {
namespace {

// The "ok " prefix keeps a decoded value apart from an error text. T has to be a type whose
// writing cannot fail, because the sum needs to_text to give a plain string.
template <class T>
std::string decoded(std::string_view command, std::string_view key, std::string_view args) {
  auto value = decode_command_arg<T>(command, key, nlohmann::json::parse(args));
  if (!value) return value.error().texto;
  return "ok " + to_text(*value);
}

TEST(CommandArg, ReasonsFollowTheKeyAndTheCommand) {
  // 70000 is above the u16 maximum of 65535, and 80.0 is refused although it is whole, because it
  // was written as a floating-point number. Keys are matched by case, so "Cols" leaves cols
  // absent, and an array of arguments has no keys at all.
  const struct {
    const char* args;
    const char* outcome;
  } cases[] = {
      {R"({"cols":70000})",
       "invalid args `cols` for command `pty_resize`: invalid value: integer `70000`, expected u16"},
      {R"({"cols":-1})", "invalid args `cols` for command `pty_resize`: invalid value: integer `-1`, expected u16"},
      {R"({"cols":80.0})",
       "invalid args `cols` for command `pty_resize`: invalid type: floating point `80.0`, expected u16"},
      {R"({"cols":"80"})", "invalid args `cols` for command `pty_resize`: invalid type: string \"80\", expected u16"},
      {R"({"cols":null})", "invalid args `cols` for command `pty_resize`: invalid type: null, expected u16"},
      {R"({"Cols":80})", "invalid args `cols` for command `pty_resize`: command pty_resize missing required key cols"},
      {R"([80])", "invalid args `cols` for command `pty_resize`: command pty_resize missing required key cols"},
      {R"({"cols":80,"rows":24,"pane":"p"})", "ok 80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(decoded<std::uint16_t>("pty_resize", "cols", c.args), c.outcome);
  }
  EXPECT_EQ(decoded<std::uint16_t>("pty_spawn", "cols", R"({"pane":"p"})"),
            "invalid args `cols` for command `pty_spawn`: command pty_spawn missing required key cols");
}

TEST(CommandArg, OptionalParametersTakeAbsentAndNullAsNone) {
  using Agent = std::optional<AgentKind>;
  EXPECT_EQ(decoded<Agent>("pane_set_agent", "agent", "{}"), "ok null");
  EXPECT_EQ(decoded<Agent>("pane_set_agent", "agent", R"({"agent":null})"), "ok null");
  // A variant without data may also come as an object with a null member; it is written back as
  // the plain string.
  EXPECT_EQ(decoded<Agent>("pane_set_agent", "agent", R"({"agent":{"codex":null}})"), R"(ok "codex")");
  // Optional covers absent and null alone: a value that is present but unknown is still an error.
  EXPECT_EQ(decoded<Agent>("pane_set_agent", "agent", R"({"agent":"gpt"})"),
            "invalid args `agent` for command `pane_set_agent`: unknown variant `gpt`, expected one of `claude`, "
            "`codex`, `antigravity`, `opencode`");
  EXPECT_EQ(decode_agent_kind_arg("mission_plan", "agente", nlohmann::json::parse(R"({"agente":"antigravity"})")),
            AgentKind::antigravity);
  EXPECT_EQ(agent_kind_name(AgentKind::opencode), "opencode");
  EXPECT_EQ(option_esforco_from_value(nlohmann::json::parse(R"({"high":null})")).value(), Esforco::high);
}

}  // namespace
}  // namespace morvik::json
