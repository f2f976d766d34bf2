#include "core/plataforma/abrir.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/base/idioma.hpp"
#include "tests/support/env.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::plataforma {
namespace {

class Abrir : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set_search_path((dir_ / "bin").string() + ":/usr/bin:/bin");
    std::filesystem::create_directories(dir_ / "bin");
  }

  // A fake handler that records its arguments, one per line, and exits with `code`.
  void fake(const std::string& name, int code) {
    test::write_script(dir_ / "bin" / name, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                                                (dir_ / (name + ".args")).string() + "\nexit " + std::to_string(code));
  }
  std::string recorded(const std::string& name) { return test::read_file(dir_ / (name + ".args")); }

  test::TempDir dir_;
  test::EnvGuard env_;
};

TEST_F(Abrir, OpenTargetFailsOnlyForWebAddresses) {
  const struct {
    const char* target;
    int code;
    bool ok;
  } cases[] = {
      {"https://example.com/a b", 0, true}, {"https://example.com", 4, false}, {"http://x", 1, false},
      {"HTTPS://example.com", 4, true},     {"mailto:a@b.c", 3, true},         {"/home/u/folder", 2, true},
  };
  set_global_language(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    fake("xdg-open", c.code);
    const auto opened = open_target(c.target);
    EXPECT_EQ(opened.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(opened.error().texto, "xdg-open falhou (exit code: " + std::to_string(c.code) + ")");
    }
    // Only a web address is waited for; otherwise the handler may still be starting.
    EXPECT_TRUE(test::wait_until([&] { return recorded("xdg-open") == std::string(c.target) + "\n"; }));
    std::filesystem::remove(dir_ / "xdg-open.args");
  }
}

TEST_F(Abrir, OpenTargetLeavesAFolderHandlerRunning) {
  // Like a file manager started by the generic handler: it stays until its
  // window closes, here until the test lets it go (or gives up after a while).
  const auto go = dir_ / "go";
  const auto gone = dir_ / "gone";
  test::write_script(dir_ / "bin" / "xdg-open", "echo started > " + (dir_ / "started").string() +
                                                    "\nfor i in $(seq 300); do [ -e " + go.string() +
                                                    " ] && break; sleep 0.1; done\ntouch " + gone.string());
  ASSERT_TRUE(open_target("/home/u/folder"));
  EXPECT_TRUE(test::wait_until([&] { return std::filesystem::exists(dir_ / "started"); }));
  EXPECT_FALSE(std::filesystem::exists(gone)) << "open_target waited for the handler";
  test::write_file(go, "");
  EXPECT_TRUE(test::wait_until([&] { return std::filesystem::exists(gone); }));
}

TEST_F(Abrir, OpenTargetWithoutAHandlerGivesTheStartError) {
  env_.set("PATH", (dir_ / "bin").string());
  const auto opened = open_target("/tmp");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().texto, "No such file or directory");
}

// Started inside a repository that holds an "xdg-open" and names it
// relatively on PATH, the handler is still the absolute folder's, and it
// starts in "/", not in the repository.
TEST_F(Abrir, TheHandlerComesFromAnAbsoluteFolderAndStartsAtTheRoot) {
  const auto planted = dir_ / "planted-ran";
  test::write_script(dir_ / "repo/xdg-open", "touch " + planted.string());
  test::write_script(dir_ / "bin/xdg-open", "pwd > " + (dir_ / "folder.tmp").string() + "\nmv " +
                                                (dir_ / "folder.tmp").string() + " " + (dir_ / "folder").string());
  env_.set("PATH", ".::../repo:" + (dir_ / "bin").string() + ":/usr/bin:/bin");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_ / "repo");
  const auto by_open_target = [](const std::string& t) { return open_target(t); };
  const struct {
    const char* name;
    const char* target;
    std::function<Resultado<void>(const std::string&)> open;
  } cases[] = {
      {"open_target, a web address", "https://example.com/", by_open_target},
      {"open_target, a folder", "/tmp", by_open_target},
      {"start_handler", "https://example.com/", start_handler},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_ / "folder");
    EXPECT_TRUE(c.open(c.target));
    EXPECT_TRUE(test::wait_until([&] { return std::filesystem::exists(dir_ / "folder"); }));
    EXPECT_EQ(test::read_file(dir_ / "folder"), "/\n");
  }
  std::filesystem::current_path(previous);
  EXPECT_FALSE(std::filesystem::exists(planted)) << "the repository's xdg-open ran";
}

TEST_F(Abrir, ChromeIsFoundOnPathAndLeftRunning) {
  // Only the fakes: the machine may have a browser of its own in /usr/bin.
  env_.set_search_path((dir_ / "bin").string());
  set_global_language(true);
  EXPECT_FALSE(chrome_available());
  EXPECT_EQ(open_chrome("https://x", std::nullopt).error().texto, "Chrome not found");
  set_global_language(false);

  fake("chromium", 0);
  fake("google-chrome", 0);
  EXPECT_EQ(chrome_candidates(),
            (std::vector<std::filesystem::path>{dir_ / "bin/google-chrome", dir_ / "bin/chromium"}));
  EXPECT_EQ(chrome_args("https://x", std::nullopt), std::vector<std::string>{"https://x"});
  ASSERT_TRUE(open_chrome("https://x", dir_ / "perfil"));
  const std::string expected = "--user-data-dir=" + (dir_ / "perfil").string() + "\nhttps://x\n";
  EXPECT_TRUE(test::wait_until([&] { return recorded("google-chrome") == expected; }));
}

}  // namespace
}  // namespace morvik::plataforma
