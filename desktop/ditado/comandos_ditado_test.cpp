/*
 * Runs the dictation commands as text through the command frame and compares the literal replies,
 * `ok` with JSON or `erro` with a message. The fixture opens a real temporary repository as the
 * project, while the microphone and the recognizer are fakes, so a recording is driven by
 * delivering samples by hand. Replies are checked directly, but recognized text arrives as events,
 * so tests that record wait for the session's end before they go on.
 */
#include "desktop/ditado/comandos_ditado.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "desktop/comandos/projetos.hpp"
#include "desktop/comandos/test_frame.hpp"
#include "desktop/ditado/test_ditado.hpp"
#include "desktop/estado/test_app_state.hpp"
#include "tests/support/git_repo.hpp"

namespace morvik::ditado {
namespace {

namespace fs = std::filesystem;

// The nine commands through the frame, over an open project in a git
// repository and a dictation state on the fake microphone.
struct DictationCommands : ::testing::Test {
  // Declaration order matters here: `microphone` comes before `fx`, whose configuration takes its
  // opener, and `fx` before `recognizer`, which is installed into its state. `data` likewise
  // precedes the application state built from it.
  morvik::test::GitEnvironment git_env;
  morvik::test::TempDir data;
  morvik::test::GitRepo repo;
  comandos::test::TestFrame frame;
  test::FakeMicrophone microphone;
  test::DitadoFixture fx{ConfigDitado{.abrir_microfone = microphone.opener()}};
  std::shared_ptr<morvik::test::FakeRecognizer> recognizer = test::install_fake_model(*fx.ditado);
  std::shared_ptr<estado::AppState> st = estado::test::make_app_state(data);
  std::int64_t id = 0;

  // Both states are managed before the first call, because the handlers look them up there. The
  // project is opened through its own command, and the id is then read from the workspace's active
  // project.
  DictationCommands() {
    frame.app.managed().manage(st);
    frame.app.managed().manage(fx.ditado);
    comandos::registrar_comandos_de_projetos(frame.comandos);
    registrar_comandos_de_ditado(frame.comandos);
    EXPECT_TRUE(
        call("open_project", nlohmann::json{{"path", fs::canonical(repo.path()).string()}}.dump()).starts_with("ok "));
    id = *st->workspace.lock()->active;
  }

  // `args` is pasted in as raw JSON, so it must be a complete object.
  std::string call(const std::string& cmd, const std::string& args = "{}") {
    return frame.call(fmt::format(R"({{"cmd":"{}","args":{}}})", cmd, args));
  }
  fs::path project_file() const { return repo.path() / ".morvik/projeto.json"; }
  std::string read_settings() { return call("projeto_ditado_ler", fmt::format(R"({{"id":{}}})", id)); }
  // `members` holds the raw JSON members that follow `id`, without braces, which lets a test leave
  // one out or send an invalid value.
  std::string save(const std::string& members) {
    return call("projeto_ditado_salvar", fmt::format(R"({{"id":{},{}}})", id, members));
  }
};

TEST_F(DictationCommands, ReadAndSaveTheProjectsVocabularyAndEngine) {
  EXPECT_EQ(read_settings(), R"(ok {"vocabulario":[],"motor":null})");
  EXPECT_EQ(save(R"("vocabulario":["Morvik"," worktree "],"motor":"mac")"), "ok null");
  EXPECT_EQ(read_settings(), R"(ok {"vocabulario":["Morvik"," worktree "],"motor":"mac"})");
  EXPECT_NE(morvik::test::read_file(project_file()).find(R"("ditadoMotor": "mac")"), std::string::npos);

  // Engine names are matched exactly: `Mac` is refused although `mac` is accepted, and the refused
  // save leaves the file as it was. The save in the failure message runs only if the check fails.
  const std::string before = morvik::test::read_file(project_file());
  EXPECT_TRUE(save(R"("vocabulario":[],"motor":"Mac")").starts_with("erro "))
      << save(R"("vocabulario":[],"motor":"Mac")");
  EXPECT_EQ(morvik::test::read_file(project_file()), before);

  // Leaving `motor` out counts as no engine: the read gives null and the key disappears from the
  // file.
  EXPECT_EQ(save(R"("vocabulario":[])"), "ok null");
  EXPECT_EQ(read_settings(), R"(ok {"vocabulario":[],"motor":null})");
  EXPECT_EQ(morvik::test::read_file(project_file()).find("ditadoMotor"), std::string::npos);

  EXPECT_EQ(call("projeto_ditado_ler", R"({"id":999})"), "erro projeto não está aberto");
  EXPECT_EQ(call("projeto_ditado_salvar", R"({"id":999,"vocabulario":[]})"), "erro projeto não está aberto");
}

TEST_F(DictationCommands, AStartUsesTheProjectsVocabularyOrSaysWhyItCannot) {
  // `project` prepares the case and returns the id to start with; `prompt` is what the recognizer
  // must have been given, the vocabulary joined by commas or nothing.
  struct Case {
    const char* name;
    std::function<std::int64_t(DictationCommands&)> project;
    std::optional<std::string> warning;  // the start of the "erro" event's text
    std::string prompt;
  };
  const Case cases[] = {
      {"a \"mac\" project records on the local model with its vocabulary",
       [](DictationCommands& t) {
         EXPECT_EQ(t.save(R"("vocabulario":["Morvik","worktree"],"motor":"mac")"), "ok null");
         return t.id;
       },
       std::nullopt, "Morvik, worktree"},
      {"a project that is not open", [](DictationCommands&) { return std::int64_t{999}; },
       "Vocabulário do projeto ignorado: projeto não está aberto", ""},
      {"an unreadable project file",
       [](DictationCommands& t) {
         morvik::test::write_file(t.project_file(), "{");
         return t.id;
       },
       "Vocabulário do projeto ignorado: ", ""},
  };
  // The fixture gathers events over all cases, so the number of ends to wait for grows by one per
  // round, and `said_before` marks where a round's own events begin.
  std::size_t ends = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t said_before = fx.said().size();
    EXPECT_EQ(call("ditado_iniciar", fmt::format(R"({{"projeto":{}}})", c.project(*this))), R"(ok "whisper")");
    ASSERT_TRUE(microphone.last().deliver(morvik::test::speech(2, 1.0)));
    EXPECT_EQ(call("ditado_parar"), "ok null");
    ASSERT_TRUE(fx.wait_for_end(++ends));
    const auto said = fx.said();
    const std::vector<std::string> now(said.begin() + static_cast<std::ptrdiff_t>(said_before), said.end());
    // A warned start gives three entries, the warning, the text and one more; a plain start gives
    // two. The text is therefore second from last in both, at index 1 of three or 0 of two.
    ASSERT_EQ(now.size(), c.warning ? 3u : 2u);
    if (c.warning) {
      EXPECT_TRUE(now.front().starts_with("erro " + *c.warning)) << now.front();
    }
    EXPECT_EQ(now[now.size() - 2], "trecho fala 2");
    EXPECT_EQ(recognizer->prompts().back(), c.prompt);
  }
}

// The order carries the test: the session commands first run with nothing to act on, then a
// running session blocks a second start and the model's deletion. Deletion is accepted only after
// the session has ended, and asking for a download while the model is installed starts none.
TEST_F(DictationCommands, SessionAndModelCommandsAnswerWithoutASession) {
  for (const char* cmd : {"ditado_parar", "ditado_fechar_trecho", "ditado_cancelar_trecho"}) {
    EXPECT_EQ(call(cmd), "ok null") << cmd;
  }
  EXPECT_EQ(call("ditado_modelo"), R"(ok {"pronto":true,"baixando":null,"bytes":5,"erro":null})");
  EXPECT_EQ(call("ditado_iniciar", R"({"projeto":null})"), R"(ok "whisper")");
  EXPECT_EQ(call("ditado_iniciar"), "erro o ditado já está gravando");
  EXPECT_EQ(call("ditado_modelo_apagar"), "erro o modelo está em uso");
  EXPECT_EQ(call("ditado_parar"), "ok null");
  ASSERT_TRUE(fx.wait_for_end());
  EXPECT_EQ(call("ditado_modelo_baixar"), "ok null");
  EXPECT_EQ(call("ditado_modelo_apagar"), "ok null");
  EXPECT_EQ(call("ditado_modelo"), R"(ok {"pronto":false,"baixando":null,"bytes":0,"erro":null})");
}

}  // namespace
}  // namespace morvik::ditado
