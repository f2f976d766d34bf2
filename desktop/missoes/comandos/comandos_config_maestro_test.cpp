/*
 * Drives the maestro's configuration commands through the command frame, as JSON text in and out,
 * over a real store and a project folder in temporary directories. The fixture opens one project
 * and registers the commands; the tests then compare the answered view, the bytes of the project's
 * file and the keys in the store. The later tests also check which of the project's settings still
 * need the user's confirmation after a save, a migration or an outside edit.
 */
#include "desktop/missoes/comandos/comandos_config_maestro.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/workspace/comandos_do_projeto.hpp"
#include "core/workspace/projeto_json.hpp"
#include "desktop/comandos/test_frame.hpp"
#include "desktop/estado/migracao_modelos.hpp"
#include "desktop/estado/test_app_state.hpp"
#include "desktop/paineis/pedido_de_confirmacao.hpp"
#include "tests/support/language.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::missoes {
namespace {

using nlohmann::ordered_json;

// The only project id open in the fixture; the tests use 8 for one that is not.
constexpr std::int64_t kProject = 7;

struct MaestroConfigCommands : ::testing::Test {
  // The two folders are declared first and so destroyed last, after the frame and the state that
  // use them.
  morvik::test::TempDir data;
  morvik::test::TempDir project;
  morvik::test::LanguageGuard portuguese{false};
  comandos::test::TestFrame frame;
  std::shared_ptr<estado::AppState> st;
  std::filesystem::path file = project / ".morvik/projeto.json";

  MaestroConfigCommands() {
    estado::Workspace ws;
    // The tab is what makes the project count as open, with its id leading to the folder. No
    // projeto.json is written here, so a test starts without one unless it creates it.
    ws.tabs.push_back({.name = "p", .path = project.path(), .id = kProject, .layout = {}});
    st = estado::test::make_app_state(data, system_clock(), std::move(ws));
    frame.app.managed().manage(st);
    registrar_comandos_de_config_maestro(frame.comandos);
  }

  std::string call(const std::string& cmd, const nlohmann::json& args) {
    return frame.call(nlohmann::json{{"cmd", cmd}, {"args", args}}.dump());
  }
  // The answer's view, keys in the order written; fails the test on an error.
  ordered_json view(const std::string& cmd, const nlohmann::json& args) {
    const std::string answer = call(cmd, args);
    EXPECT_TRUE(answer.starts_with("ok ")) << answer;
    // Drops the three characters of "ok " before parsing. After a failure it returns a null value,
    // since EXPECT lets the test go on.
    return answer.starts_with("ok ") ? ordered_json::parse(answer.substr(3)) : ordered_json();
  }
  // The outer dereference opens the result of the read; the optional left over is empty when the
  // key was never written.
  std::optional<std::string> stored(std::string_view key) { return *st->store.lock()->get_app_state(key); }

  // The user's answer "allow" to the question as the file stands now.
  void allow_as_it_is() {
    // The digests are taken from the file as it is now, so a later edit by another hand no longer
    // matches what was allowed.
    const auto config = workspace::load_project_json(project.path());
    ASSERT_TRUE(config) << config.error().texto;
    const auto digest = workspace::digestos_dos_comandos(workspace::comandos_do_projeto(*config));
    ASSERT_TRUE(workspace::confirmar_comandos(*st->store.lock(), project.path(), digest));
  }
  workspace::DigestosDosComandos pending() {
    const auto config = workspace::load_project_json(project.path());
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot stand
    // in a function that returns one. The empty config below lets the call go on after a failed
    // load.
    EXPECT_TRUE(config) << config.error().texto;
    return paineis::pending_project_commands(*st, project.path(), config.value_or(workspace::ProjectConfig{}));
  }
};

// Keeps the order in which the keys were written, which a plain nlohmann::json would lose by
// sorting them.
std::vector<std::string> keys_of(const ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST_F(MaestroConfigCommands, AFreshInstallReadsTheDefaultsWithTheBuiltInCatalogue) {
  const ordered_json v = view("maestro_config_ler", nlohmann::json::object());
  // The order is part of the check: it follows the record's field list, not the alphabet.
  EXPECT_EQ(keys_of(v), (std::vector<std::string>{"global", "projeto", "maestro_projeto", "problemas_projeto",
                                                  "catalogo", "aceita_esforco", "catalogo_lido_em"}));
  EXPECT_EQ(v["global"]["agente"].dump(), R"({"agente":"claude","modelo":null,"esforco":null})");
  ASSERT_EQ(v["global"]["tipos"].size(), 5u);
  EXPECT_EQ(v["global"]["tipos"][0].dump(),
            R"({"nome":"Arquitetura","descricao":"decisões de estrutura, contratos entre módulos, modelagem",)"
            R"("agente":"claude","modelo":"opus","esforco":"low"})");
  // An unset effort is left out of a task type, while the agent above writes its unset model and
  // effort as null.
  EXPECT_EQ(v["global"]["tipos"][2].dump(),
            R"({"nome":"Média","descricao":"funcionalidade comum com testes","agente":"claude","modelo":"sonnet"})");
  EXPECT_TRUE(v["projeto"].is_null());
  EXPECT_TRUE(v["maestro_projeto"].is_null());
  EXPECT_EQ(keys_of(v["catalogo"]), (std::vector<std::string>{"antigravity", "claude", "codex", "opencode"}));
  EXPECT_EQ(v["catalogo"]["claude"][0].dump(), R"({"id":"opus","rotulo":"Opus"})");
  EXPECT_EQ(v["aceita_esforco"].dump(), R"({"antigravity":true,"claude":true,"codex":true,"opencode":false})");
  EXPECT_TRUE(v["catalogo_lido_em"].is_null());

  EXPECT_EQ(view("maestro_config_restaurar", {{"projectId", nullptr}})["projeto"], nullptr);
  // A number sent as text is refused while the arguments are read and is not converted, so the
  // project lookup is never reached.
  EXPECT_TRUE(call("maestro_config_ler", {{"projectId", "7"}}).starts_with("erro invalid args `projectId`"));
  EXPECT_EQ(call("maestro_config_ler", {{"projectId", 8}}), "erro projeto não está aberto");
}

TEST_F(MaestroConfigCommands, ReadingAProjectResolvesItsShortClaudeNameInTheLiveCatalogue) {
  // Only the read time of this file shows in the view: the answer's 200 is codex's lido_em, not
  // the 100 beside claude's empty list. The gpt-x model does not appear, since the catalogue's
  // live lists are set separately, below for claude alone.
  morvik::test::write_file(data / "modelos.json",
                           R"({"agentes":{"codex":{"lido_em":200,"modelos":[{"id":"gpt-x","rotulo":"X"}]},)"
                           R"("claude":{"lido_em":100,"modelos":[]}}})");
  agents::set_live_models(
      AgentKind::claude,
      {{"claude-haiku-4", "Haiku"}, {"claude-opus-4-7", "Opus 4.7"}, {"claude-opus-4-6", "Opus 4.6"}});
  morvik::test::write_file(file, R"({"maestroModelo":"opus","maestroEsforco":"high","preparo":"npm ci"})");

  const ordered_json v = view("maestro_config_ler", {{"projectId", kProject}});
  // The file names no maestro, so the global agent, claude by default, decides that opus is a
  // Claude short name. Of the two Opus entries, 4.7 is the one chosen.
  EXPECT_EQ(v["projeto"].dump(), R"({"tipos":[],"modelo":"claude-opus-4-7","esforco":"high"})");
  EXPECT_TRUE(v["maestro_projeto"].is_null());
  EXPECT_EQ(v["catalogo"]["claude"][1].dump(), R"({"id":"claude-opus-4-7","rotulo":"Opus 4.7"})");
  EXPECT_EQ(v["catalogo"]["codex"][0]["id"], "gpt-6-sol") << "codex has no live list";
  EXPECT_EQ(v["catalogo_lido_em"], 200);
  const std::string rewritten = morvik::test::read_file(file);
  // The rewrite replaces the short name in the file itself and must carry over keys that have
  // nothing to do with the maestro, here preparo.
  EXPECT_NE(rewritten.find("\"maestroModelo\": \"claude-opus-4-7\""), std::string::npos) << rewritten;
  EXPECT_NE(rewritten.find("\"preparo\": \"npm ci\""), std::string::npos) << rewritten;

  morvik::test::write_file(file, R"({"maestro":"codex","maestroModelo":"opus"})");
  const ordered_json codex = view("maestro_config_ler", {{"projectId", kProject}});
  // The same short name stays as written under a codex maestro: Claude's list says nothing about
  // another agent's models.
  EXPECT_EQ(codex["projeto"]["modelo"], "opus");
  EXPECT_EQ(codex["maestro_projeto"], "codex");

  // A maestro that names no agent is left out; the rest of the file reads.
  morvik::test::write_file(file, R"({"maestro":"gemini"})");
  const ordered_json unknown = view("maestro_config_ler", {{"projectId", kProject}});
  EXPECT_EQ(unknown["projeto"].dump(), R"({"tipos":[],"modelo":null,"esforco":null})");
  EXPECT_TRUE(unknown["maestro_projeto"].is_null());
}

TEST_F(MaestroConfigCommands, SavingTheProjectChecksItsTypesAndTrimsItsModel) {
  const std::string before = R"({"tipos":[{"nome":"Docs","agente":"opencode"}],"maestroModelo":"opus"})";
  morvik::test::write_file(file, before);
  // A task type may be sent as an object or as an array in field order: name, description, agent,
  // model. The two names differ only by a trailing space, so they collide once trimmed.
  const nlohmann::json alike = {{"tipos", {{{"nome", "Docs"}, {"agente", "claude"}}, {"Docs ", "", "codex"}}},
                                {"modelo", "x"},
                                {"esforco", nullptr}};
  EXPECT_EQ(call("maestro_config_salvar_projeto", {{"projectId", kProject}, {"projeto", alike}}),
            "erro nome repetido \"Docs\"");
  EXPECT_EQ(call("maestro_config_salvar_projeto", {{"projeto", alike}}),
            "erro invalid args `projectId` for command `maestro_config_salvar_projeto`: "
            "command maestro_config_salvar_projeto missing required key projectId");
  // The object leaves out modelo and esforco and still gets past the argument reading, since the
  // error is about the project.
  EXPECT_EQ(
      call("maestro_config_salvar_projeto", {{"projectId", 8}, {"projeto", {{"tipos", nlohmann::json::array()}}}}),
      "erro projeto não está aberto");
  // None of the three refusals may have written anything, so the file is compared byte for byte.
  EXPECT_EQ(morvik::test::read_file(file), before);

  // Blank text counts as no value: the type's two spaces and the model's tab both become unset,
  // while the name keeps its trimmed text.
  const nlohmann::json blank = {
      {"tipos", {{" Docs ", "só texto", "opencode", "  "}}}, {"modelo", " \t "}, {"esforco", "low"}};
  const ordered_json v = view("maestro_config_salvar_projeto", {{"projectId", kProject}, {"projeto", blank}});
  EXPECT_EQ(v["projeto"].dump(),
            R"({"tipos":[{"nome":"Docs","descricao":"só texto","agente":"opencode"}],"modelo":null,"esforco":"low"})");
  // An unset model removes the key, so the opus that the file held before does not survive the
  // save.
  EXPECT_EQ(morvik::test::read_file(file).find("maestroModelo"), std::string::npos);
  EXPECT_FALSE(stored("maestro_tipos")) << "a project save leaves the store alone";
}

TEST_F(MaestroConfigCommands, TheGlobalLayerIsSavedAndRestoredWithoutTouchingTheAgent) {
  const nlohmann::json agente = {{"agente", "codex"}, {"modelo", " gpt-6-sol "}, {"esforco", "high"}};
  // The message counts types from 1. The agent sent along is valid, yet one bad type stops the
  // whole save, as the next check shows.
  EXPECT_EQ(
      call("maestro_config_salvar_global", {{"agente", agente}, {"tipos", {{{"nome", " "}, {"agente", "codex"}}}}}),
      "erro tipo 1: nome vazio");
  EXPECT_FALSE(stored("maestro_agente"));

  // Saved before the project is looked up, so it stays saved.
  EXPECT_EQ(
      call("maestro_config_salvar_global", {{"agente", agente}, {"tipos", nlohmann::json::array()}, {"projectId", 8}}),
      "erro projeto não está aberto");
  // An empty list that was saved stays empty. The built-in types appear only when nothing was
  // saved or after a restore.
  const ordered_json saved = view("maestro_config_salvar_global",
                                  {{"agente", agente}, {"tipos", nlohmann::json::array()}, {"projectId", kProject}});
  EXPECT_EQ(saved["global"].dump(),
            R"({"agente":{"agente":"codex","modelo":"gpt-6-sol","esforco":"high"},"tipos":[]})");
  EXPECT_EQ(saved["projeto"].dump(), R"({"tipos":[],"modelo":null,"esforco":null})");
  EXPECT_FALSE(std::filesystem::exists(file)) << "a global save leaves the project file alone";

  // The live list holds only an Opus, so after the restore opus gets its full id while sonnet,
  // with no match, keeps the short name. The codex agent and its model pass through unchanged.
  agents::set_live_models(AgentKind::claude, {{"claude-opus-4-7", "Opus 4.7"}});
  const ordered_json restored = view("maestro_config_restaurar", nlohmann::json::object());
  EXPECT_EQ(restored["global"]["agente"].dump(), R"({"agente":"codex","modelo":"gpt-6-sol","esforco":"high"})");
  ASSERT_EQ(restored["global"]["tipos"].size(), 5u);
  EXPECT_EQ(restored["global"]["tipos"][0]["modelo"], "claude-opus-4-7");
  EXPECT_EQ(restored["global"]["tipos"][2]["modelo"], "sonnet");
}

// Runs one scenario per row: write the file, perhaps allow it, let something change it, then see
// which questions are still pending. Rewrites by the program itself must keep earlier answers,
// whereas an edit from outside must bring the question back.
TEST_F(MaestroConfigCommands, OnlyAChangeByAnotherHandAsksAboutTheMaestroAgain) {
  agents::set_live_models(AgentKind::claude, {{"claude-opus-4-7", "Opus 4.7"}, {"claude-sonnet-4-6", "Sonnet 4.6"}});
  const std::string aliases =
      R"({"maestroModelo":"opus","tipos":[{"nome":"Revisão","agente":"claude","modelo":"sonnet"}]})";
  // The type keeps the short name sonnet, which the live list can resolve. A save therefore ends
  // with a read that rewrites the file once more, and what was just confirmed must survive that
  // too.
  const nlohmann::json own = {{"tipos", {{{"nome", "Revisão"}, {"agente", "claude"}, {"modelo", "sonnet"}}}},
                              {"modelo", "claude-sonnet-4-6"},
                              {"esforco", "high"}};
  const auto save = [&](MaestroConfigCommands& t) {
    t.view("maestro_config_salvar_projeto", {{"projectId", kProject}, {"projeto", own}});
  };
  const auto open_settings = [](MaestroConfigCommands& t) { t.view("maestro_config_ler", {{"projectId", kProject}}); };
  const auto refresh = [](MaestroConfigCommands& t) { estado::migrate_maestro_models_to_live_catalogue(*t.st); };
  const auto other_hand = [](std::string text) {
    return [text](MaestroConfigCommands& t) { morvik::test::write_file(t.file, text); };
  };
  // The last two flags say whether the agents and the task types are still asked about at the end.
  // With agentePadrao codex never allowed, a save confirms the types it wrote, so tipos is false,
  // but it can't answer for the file's own agent, so agentes stays true.
  const struct {
    const char* name;
    std::optional<std::string> file;  // none: no file
    bool allowed;                     // the user answered the question as the file stood
    std::function<void(MaestroConfigCommands&)> then;
    bool agentes;
    bool tipos;
  } cases[] = {
      {"the user's save on a project without a file", std::nullopt, false, save, false, false},
      {"the user's save over an allowed maestro of the file", R"({"maestro":"claude","maestroModelo":"opus"})", true,
       save, false, false},
      {"the aliases resolved on opening the settings", aliases, true, open_settings, false, false},
      {"the aliases resolved after the model list's refresh", aliases, true, refresh, false, false},
      {"another hand changes the model and a type", aliases, true,
       other_hand(R"({"maestroModelo":"haiku","tipos":[{"nome":"Revisão","agente":"codex"}]})"), true, true},
      {"a save leaves the file's own agent asked", R"({"agentePadrao":"codex"})", false, save, true, false},
      {"the aliases of an unanswered file stay asked", aliases, false, open_settings, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one store and one folder, so the confirmations and the file of the previous
    // row are cleared first. Removing a file that does not exist is no error, which the row
    // without a file relies on.
    ASSERT_TRUE(st->store.lock()->set_app_state("comandos_confirmados:" + project.path().string(), "{}"));
    std::filesystem::remove(file);
    if (c.file) morvik::test::write_file(file, *c.file);
    // Must come before the action: allowing afterwards would confirm the changed file and hide the
    // difference the row looks for.
    if (c.allowed) allow_as_it_is();
    c.then(*this);
    const auto asked = pending();
    EXPECT_EQ(asked.agentes.has_value(), c.agentes);
    EXPECT_EQ(asked.tipos.has_value(), c.tipos);
    // No row's file sets either of these, so a question about them would come from the save or the
    // migration.
    EXPECT_FALSE(asked.preparo || asked.navegador);
  }
}

TEST_F(MaestroConfigCommands, OpeningAndSavingUnchangedLeavesTheFileAsWrittenAndNamesWhatDidNotRead) {
  // Two of the three types do not read: the second repeats the first's name once case and the
  // trailing space are ignored, and the third spells its agent with a capital. The effort fails
  // for its capital as well, so the view holds one type and no effort.
  const std::string written = R"({
  "tipos": [
    {"nome": "Revisão", "agente": "claude"},
    {"nome": "revisão ", "descricao": "pelo codex", "agente": "codex"},
    {"nome": "B", "agente": "Claude"}
  ],
  "maestroEsforco": "Medium"
})";
  morvik::test::write_file(file, written);
  const ordered_json opened = view("maestro_config_ler", {{"projectId", kProject}});
  EXPECT_EQ(opened["projeto"].dump(), R"({"tipos":[{"nome":"Revisão","descricao":"","agente":"claude"}],)"
                                      R"("modelo":null,"esforco":null})");
  EXPECT_EQ(opened["problemas_projeto"], nlohmann::json::parse(R"j([
    "tipos: item 2 \"revisão \" repete o nome do item 1 em projeto.json (ignorado)",
    "tipos: item 3 \"B\": agente desconhecido \"Claude\" (use \"claude\", \"codex\", \"antigravity\" ou \"opencode\"; ignorado)",
    "maestroEsforco inválido em projeto.json: \"Medium\" (use \"low\", \"medium\" ou \"high\"; ignorado)"
  ])j"));
  // The view sent back lacks the two unread types and has a null effort, yet it equals what was
  // read. That counts as no change, and the file keeps even its spacing.
  view("maestro_config_salvar_projeto", {{"projectId", kProject}, {"projeto", opened["projeto"]}});
  EXPECT_EQ(morvik::test::read_file(file), written);

  // A change still writes the whole file, the entries that did not read in their places.
  nlohmann::json changed = opened["projeto"];
  changed["tipos"][0]["descricao"] = "revisão de código";
  view("maestro_config_salvar_projeto", {{"projectId", kProject}, {"projeto", changed}});
  const auto tipos = nlohmann::json::parse(morvik::test::read_file(file))["tipos"];
  // The page sent one type and the file still has three: the entries it was never shown are kept
  // in second and third place, with their values as written.
  ASSERT_EQ(tipos.size(), 3u);
  EXPECT_EQ(tipos[0]["descricao"], "revisão de código");
  EXPECT_EQ(tipos[1]["agente"], "codex");
  EXPECT_EQ(tipos[2]["agente"], "Claude");
}

}  // namespace
}  // namespace morvik::missoes
