#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/env.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::test {

// Puts the fake agent command lines (tests/fakes/agents/bin: claude, codex,
// opencode, agy) first on PATH for one scope, with a folder of their own for
// scenarios and records. See tests/fakes/agents/fake_agent for the steps.
class FakeAgents {
 public:
  FakeAgents();

  const std::filesystem::path& dir() const { return dir_.path(); }

  // The steps every fake follows, or those of one kind ("claude", ...).
  void scenario(const std::vector<std::string>& steps) const;
  void scenario(std::string_view kind, const std::vector<std::string>& steps) const;

  // What the last start of `kind` recorded; empty before it has started.
  std::vector<std::string> argv(std::string_view kind) const;
  std::map<std::string, std::string> env(std::string_view kind) const;
  std::vector<std::string> typed(std::string_view kind) const;
  // Each prompt submitted, its line breaks kept.
  std::vector<std::string> prompts(std::string_view kind) const;
  // The terminal's answers to the fake's queries, as bash quotes them.
  std::vector<std::string> replies(std::string_view kind) const;
  std::vector<std::string> hooks(std::string_view kind) const;
  // What was typed into Codex's box before it said it takes input.
  std::string typed_before_ready(std::string_view kind) const;

 private:
  TempDir dir_;
  EnvGuard env_;
};

}  // namespace morvik::test
