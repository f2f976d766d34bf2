#include "desktop/cli/dispatch.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::cli {
namespace {

TEST(CliDispatch, OnlyTheExactSwitchInSecondPlaceIsHandled) {
  const std::vector<std::vector<std::string>> desktop_starts = {
      {},
      {"morvik"},
      {"morvik", "--ZD-CLI"},
      {"morvik", "--zd-cli=x"},
      {"morvik", "-zd-cli"},
      {"morvik", "--na-bandeja", "--zd-cli"},
      {"morvik", "--zd-hook-x", "p", "e"},
  };
  for (const auto& args : desktop_starts) {
    SCOPED_TRACE(args.size() > 1 ? args[1] : "(no switch)");
    EXPECT_FALSE(cli_dispatch(args).has_value());
  }
}

TEST(McpMode, EmptyInputEndsWithZeroAndNoOutput) {
  const auto result = test::run_process({test::morvik_exe(), "--zd-mcp"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "");
}

class HookMode : public ::testing::Test {
 protected:
  test::RunResult hook(const std::vector<std::string>& values, bool with_home = true) {
    std::vector<std::string> argv = {test::morvik_exe(), "--zd-hook"};
    argv.insert(argv.end(), values.begin(), values.end());
    test::RunOptions options;
    options.env = std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}};
    if (with_home) (*options.env)["HOME"] = home_.path().string();
    return test::run_process(argv, options);
  }
  std::filesystem::path inbox() const { return home_ / ".config/com.morvik.app/agent-events.log"; }

  test::TempDir home_;
};

TEST_F(HookMode, AppendsOneLineAndIgnoresExtraValues) {
  const auto result = hook({"p1", "stop", "extra"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out + result.err, "");
  EXPECT_EQ(test::read_file(inbox()), "p1 stop\n");
}

TEST_F(HookMode, ExitCodesWithoutWriting) {
  const struct {
    const char* name;
    std::vector<std::string> values;
    bool with_home;
    int code;
  } cases[] = {
      {"one value", {"p1"}, true, 2},
      {"no data folder", {"p1", "stop"}, false, 1},
      {"line feed in a value", {"p1\nx", "stop"}, true, 1},
      {"carriage return in a value", {"p1", "stop\r"}, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hook(c.values, c.with_home).exit_code, c.code);
    EXPECT_FALSE(std::filesystem::exists(inbox()));
  }
}

TEST_F(HookMode, ConcurrentHooksLeaveWholeLines) {
  constexpr int kHooks = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this, t] {
      for (int i = t; i < kHooks; i += 8) EXPECT_EQ(hook({"pane-" + std::to_string(i), "stop"}).exit_code, 0);
    });
  }
  for (auto& t : threads) t.join();
  const std::string log = test::read_file(inbox());
  std::set<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = log.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.insert(log.substr(start, nl - start));
  }
  EXPECT_EQ(start, log.size()) << "a partial line is left";
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kHooks));
  for (int i = 0; i < kHooks; ++i) EXPECT_TRUE(lines.contains("pane-" + std::to_string(i) + " stop"));
}

}  // namespace
}  // namespace morvik::cli
