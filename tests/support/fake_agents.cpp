/*
 * Talks to the fake agents through files in one temporary folder: steps go out as scenario files,
 * and what a fake recorded comes back from files named after its kind. The constructor points the
 * environment at that folder and at the fakes, so it has to run before an agent is started. The
 * readers go to the disk on each call and keep nothing, so a test can poll them while a fake runs.
 */
#include "tests/support/fake_agents.hpp"

#include <cstdlib>

namespace morvik::test {
namespace {

// Keeps empty records but drops a tail without its terminator: "a\n\nb" split at line breaks gives
// "a" and "".
std::vector<std::string> split(const std::string& text, char end) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto stop = text.find(end, at);
    if (stop == std::string::npos) break;  // an unfinished record is still being written
    parts.push_back(text.substr(at, stop - at));
    at = stop + 1;
  }
  return parts;
}

std::string read_if_present(const std::filesystem::path& file) {
  return std::filesystem::exists(file) ? read_file(file) : std::string();
}

}  // namespace

FakeAgents::FakeAgents() {
  env_.set("MORVIK_FAKE_AGENT_DIR", dir_.path().string());
  // A fake Codex asks to trust the folder when its config.toml does not:
  // only a test that writes one there gets the question.
  env_.set("CODEX_HOME", (dir_ / "codex-home").string());
  // Where a fake Claude Code keeps its sessions' conversations.
  env_.set("CLAUDE_CONFIG_DIR", (dir_ / "claude-home").string());
  const char* path = std::getenv("PATH");
  // The new value is complete before `set` changes PATH, as `path` points into the old
  // environment. With PATH unset no colon is added, since an empty entry would mean the current
  // directory.
  env_.set("PATH", std::string(MORVIK_SOURCE_DIR) + "/tests/fakes/agents/bin" + (path ? std::string(":") + path : ""));
}

void FakeAgents::scenario(const std::vector<std::string>& steps) const { scenario("", steps); }

void FakeAgents::scenario(std::string_view kind, const std::vector<std::string>& steps) const {
  std::string text;
  for (const auto& step : steps) text += step + "\n";
  write_file(dir_ / (kind.empty() ? std::string("scenario") : std::string(kind) + ".scenario"), text);
}

std::vector<std::string> FakeAgents::argv(std::string_view kind) const {
  return split(read_if_present(dir_ / (std::string(kind) + ".argv")), '\0');
}

std::map<std::string, std::string> FakeAgents::env(std::string_view kind) const {
  std::map<std::string, std::string> vars;
  for (const auto& pair : split(read_if_present(dir_ / (std::string(kind) + ".env")), '\0')) {
    // Cuts at the first equals sign, so "A=b=c" gives A the value "b=c"; an entry without one is
    // skipped.
    const auto equals = pair.find('=');
    if (equals != std::string::npos) vars.emplace(pair.substr(0, equals), pair.substr(equals + 1));
  }
  return vars;
}

std::vector<std::string> FakeAgents::typed(std::string_view kind) const {
  return split(read_if_present(dir_ / (std::string(kind) + ".typed")), '\n');
}

std::vector<std::string> FakeAgents::prompts(std::string_view kind) const {
  // Records end at a zero byte because a prompt can hold line breaks of its own.
  return split(read_if_present(dir_ / (std::string(kind) + ".prompts")), '\0');
}

std::vector<std::string> FakeAgents::replies(std::string_view kind) const {
  return split(read_if_present(dir_ / (std::string(kind) + ".replies")), '\n');
}

std::string FakeAgents::typed_before_ready(std::string_view kind) const {
  // Returned unsplit, so text without a terminator shows up too.
  return read_if_present(dir_ / (std::string(kind) + ".early"));
}

std::vector<std::string> FakeAgents::hooks(std::string_view kind) const {
  return split(read_if_present(dir_ / (std::string(kind) + ".hooks")), '\n');
}

}  // namespace morvik::test
