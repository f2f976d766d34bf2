/*
 * Exercises the browser commands end to end: JSON calls go through the frame, settings land in a
 * real project file, and a shell script takes Chrome's place. The fixture opens one project and
 * remembers its id and first pane, which the helpers put into the calls. Language, temporary
 * folder and search path are set before the state is created. What Chrome would have received is
 * read back from a file the script writes.
 */
#include "desktop/comandos/navegador.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sstream>

#include "core/base/idioma.hpp"
#include "desktop/comandos/projetos.hpp"
#include "desktop/comandos/test_frame.hpp"
#include "desktop/estado/projetos.hpp"
#include "desktop/estado/test_app_state.hpp"
#include "tests/support/env.hpp"
#include "tests/support/git_repo.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::comandos {
namespace {

namespace fs = std::filesystem;

// The answer expected for a project whose settings were never saved. Its key order matters, since
// the comparison is on text.
constexpr const char* kDefault =
    R"({"ligado":false,"servidores":["devtools"],"url":"http://localhost:3000","manterLogin":false})";

// A project in a git repository, opened through the frame, and a stand-in
// for Chrome on PATH that writes down its arguments.
struct BrowserCommands : ::testing::Test {
  morvik::test::GitEnvironment git_env;
  morvik::test::TempDir data;
  morvik::test::TempDir tools;
  morvik::test::TempDir tmp;
  morvik::test::EnvGuard env;
  morvik::test::GitRepo repo;
  test::TestFrame frame;
  std::shared_ptr<estado::AppState> st;
  std::int64_t id = 0;
  std::string pane;

  BrowserCommands() {
    env.set("LANGUAGE", "pt_BR");
    set_global_language(false);
    env.set("TMPDIR", tmp.path().string());
    // The script writes one argument per line to its own path plus ".argv", so the output appears
    // beside it in `tools`.
    morvik::test::write_file(tools / "google-chrome", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.argv\"\n");
    fs::permissions(tools / "google-chrome", fs::perms::owner_all);
    env.set_search_path(tools.path().string() + ":/usr/bin:/bin");
    st = estado::test::make_app_state(data);
    frame.app.managed().manage(st);
    registrar_comandos_de_projetos(frame.comandos);
    registrar_comandos_de_navegador(frame.comandos);
    // ASSERT macros return from the function and cannot be used in a constructor, so this is an
    // EXPECT.
    EXPECT_TRUE(
        call("open_project", nlohmann::json{{"path", fs::canonical(repo.path()).string()}}.dump()).starts_with("ok "));
    // The lock taken here is released at the end of the statement, before the next line takes it
    // again. `ws` then stays held while the project found through it is read.
    id = *st->workspace.lock()->active;
    auto ws = st->workspace.lock();
    pane = estado::layout_pane_ids(estado::find_open_project(*ws, id)->layout).front();
  }

  std::string call(const std::string& cmd, const std::string& args = "{}") {
    return frame.call(fmt::format(R"({{"cmd":"{}","args":{}}})", cmd, args));
  }
  // `config` goes in as raw JSON, which lets a test leave fields out and rely on their defaults.
  std::string save(const std::string& config) {
    return call("navegador_salvar", fmt::format(R"({{"id":{},"config":{}}})", id, config));
  }
  std::string for_pane(const std::string& cmd, const std::string& which) {
    return call(cmd, nlohmann::json{{"pane", which}}.dump());
  }
  fs::path project_file() const { return repo.path() / ".morvik/projeto.json"; }
  std::vector<std::string> chrome_argv() {
    const auto file = tools / "google-chrome.argv";
    // The shell creates the file before `printf` fills it, so existence alone is not enough and
    // the size is checked too. On a timeout the empty list makes the caller's comparison fail.
    if (!morvik::test::wait_until([&] { return fs::exists(file) && fs::file_size(file) > 0; })) return {};
    std::vector<std::string> lines;
    std::istringstream in(morvik::test::read_file(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(BrowserCommands, ReadsAndSavesTheProjectsSettings) {
  EXPECT_EQ(call("navegador_ler", fmt::format(R"({{"id":{}}})", id)), std::string("ok ") + kDefault);
  EXPECT_EQ(call("navegador_ler", R"({"id":999})"), "erro projeto não está aberto");
  // A fractional id is rejected while the arguments are decoded, before the command's body runs.
  EXPECT_TRUE(call("navegador_ler", R"({"id":3.5})").starts_with("erro invalid args `id` for command `navegador_ler`"));
  EXPECT_EQ(call("navegador_salvar", R"({"id":999,"config":{}})"), "erro projeto não está aberto");

  const std::string on =
      R"({"ligado":true,"servidores":["playwright","devtools"],"url":"https://loja.test","manterLogin":true})";
  EXPECT_EQ(save(on), "ok null");
  EXPECT_EQ(call("navegador_ler", fmt::format(R"({{"id":{}}})", id)), "ok " + on);
  // The tools are on and the login is kept, the one combination that adds the profiles' folder to
  // ".gitignore".
  EXPECT_NE(morvik::test::read_file(repo.path() / ".gitignore").find(".morvik/browser/\n"), std::string::npos);

  // Kept to show that a refused save leaves the file exactly as it was; the URL below is refused
  // for its space.
  const std::string file = morvik::test::read_file(project_file());
  EXPECT_EQ(save(R"({"ligado":true,"servidores":["devtools"],"url":"http://a b","manterLogin":false})"),
            "erro URL inválida: use http:// ou https:// e sem espaços");
  EXPECT_EQ(morvik::test::read_file(project_file()), file);

  morvik::test::write_file(project_file(), "{");
  EXPECT_TRUE(call("navegador_ler", fmt::format(R"({{"id":{}}})", id)).starts_with("erro projeto.json inválido"));
}

TEST_F(BrowserCommands, SavingWithoutKeptLoginLeavesGitignoreAlone) {
  // The tools are on here, so `manterLogin` alone decides that no ".gitignore" is made.
  EXPECT_EQ(save(R"({"ligado":true,"servidores":["devtools"],"url":"http://localhost:3000","manterLogin":false})"),
            "ok null");
  EXPECT_FALSE(fs::exists(repo.path() / ".gitignore"));
}

TEST_F(BrowserCommands, TellsWhetherAPanesProjectHasTheToolsOn) {
  EXPECT_EQ(for_pane("navegador_do_painel", pane), "ok false");
  ASSERT_EQ(save(R"({"ligado":true})"), "ok null");
  EXPECT_EQ(for_pane("navegador_do_painel", pane), "ok true");
  EXPECT_EQ(for_pane("navegador_do_painel", "outro"), "ok false");
  // This is valid JSON but not an object, so the project file fails to load and the answer drops
  // from true to false without an error.
  morvik::test::write_file(project_file(), "[]");
  EXPECT_EQ(for_pane("navegador_do_painel", pane), "ok false");
}

TEST_F(BrowserCommands, OpensChromeInThePanesProfileOfTheFirstServerWhenTheLoginIsKept) {
  // The two refusals follow the order of the checks: first the pane must belong to a project, then
  // the tools must be on.
  EXPECT_EQ(for_pane("abrir_no_chrome", "outro"), "erro painel não pertence a nenhum projeto aberto");
  EXPECT_EQ(for_pane("abrir_no_chrome", pane), "erro o navegador não está ligado neste projeto");
  EXPECT_FALSE(fs::exists(tools / "google-chrome.argv"));

  ASSERT_EQ(
      save(
          R"({"ligado":true,"servidores":["playwright","devtools"],"url":"http://127.0.0.1:8080/x","manterLogin":true})"),
      "ok null");
  EXPECT_EQ(for_pane("abrir_no_chrome", pane), "ok true");
  // "playwright" is listed first, so it names the folder even though "devtools" is the default
  // server.
  const fs::path profile = repo.path() / ".morvik/browser" / (pane + "-playwright");
  EXPECT_TRUE(fs::is_directory(profile));
  EXPECT_EQ(chrome_argv(),
            (std::vector<std::string>{"--user-data-dir=" + profile.string(), "http://127.0.0.1:8080/x"}));
}

TEST_F(BrowserCommands, OpensChromeInAFreshTemporaryProfileOtherwise) {
  // `servidores` is left out, and its default of one server is what gets the call past the
  // empty-list check.
  ASSERT_EQ(save(R"({"ligado":true,"url":"http://127.0.0.1:8080/"})"), "ok null");
  EXPECT_EQ(for_pane("abrir_no_chrome", pane), "ok false");
  const auto argv = chrome_argv();
  ASSERT_EQ(argv.size(), 2u);
  // The fixture points TMPDIR at `tmp`, so the throwaway profile is made there.
  const std::string prefix = "--user-data-dir=" + (tmp / "morvik-chrome-").string();
  ASSERT_TRUE(argv[0].starts_with(prefix)) << argv[0];
  // A UUID in text form has 36 characters: 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(argv[0].size(), prefix.size() + 36);
  EXPECT_TRUE(fs::is_directory(argv[0].substr(std::string("--user-data-dir=").size())));
  EXPECT_FALSE(fs::exists(repo.path() / ".morvik/browser"));

  EXPECT_EQ(call("chrome_disponivel"), "ok true");
  // Chrome is looked up at each call, so changing the search path now is enough to make it
  // disappear.
  env.set_search_path("/nowhere");
  EXPECT_EQ(call("chrome_disponivel"), "ok false");
  // The platform's own reason, "Chrome não encontrado", is placed inside the command's message.
  EXPECT_EQ(for_pane("abrir_no_chrome", pane), "erro não foi possível abrir o Chrome: Chrome não encontrado");
}

TEST_F(BrowserCommands, AProfileFolderThatCannotBeMadeGivesTheReason) {
  ASSERT_EQ(save(R"({"ligado":true,"manterLogin":true})"), "ok null");
  // A plain file takes the name of the folder that holds the profiles, so no profile can be made
  // under it.
  morvik::test::write_file(repo.path() / ".morvik/browser", "not a folder");
  // A profile error is passed on as it is, without the "could not open Chrome" wording, because
  // Chrome was never reached.
  EXPECT_EQ(for_pane("abrir_no_chrome", pane),
            "erro " + (repo.path() / ".morvik/browser").string() + " não é uma pasta");
  EXPECT_FALSE(fs::exists(tools / "google-chrome.argv"));
}

}  // namespace
}  // namespace morvik::comandos
