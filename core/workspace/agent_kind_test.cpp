/*
 * Checks that agent names survive a round trip and that near misses in case, spacing or form are
 * refused, for efforts as well.
 */
#include "core/workspace/agent_kind.hpp"

#include <gtest/gtest.h>

namespace morvik::workspace {
namespace {

TEST(AgentKind, NamesAreExactAndRoundTrip) {
  for (AgentKind kind : kAgentKinds) EXPECT_EQ(agent_kind_from_name(agent_kind_name(kind)), kind);
  // Display-style capitals, stray spaces, the program name and a numeric value are not stored
  // names.
  for (const char* wrong : {"Claude", " claude", "claude ", "", "agy", "0"}) {
    SCOPED_TRACE(wrong);
    EXPECT_FALSE(agent_kind_from_name(wrong));
  }
  EXPECT_EQ(agent_display_name(AgentKind::opencode), "OpenCode");
  EXPECT_EQ(esforco_from_name("medium"), Esforco::medium);
  EXPECT_FALSE(esforco_from_name(""));
  EXPECT_FALSE(esforco_from_name("Low"));
}

}  // namespace
}  // namespace morvik::workspace
