/*
 * Exercises the loading of project settings through real files in a temporary folder, with the
 * loading cases run in Portuguese and in English. The first three tests go by how much a fault
 * costs: a warning, a problem that leaves out the value, or the failure of the whole load. They
 * are tables of cases, and the fixture writes each case's text to the project file before loading
 * it. The last two tests cover which of the two folder names supplies the file and how a project
 * folder is resolved or refused.
 */
#include "core/workspace/projeto_json.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tests/support/language.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::workspace {
namespace {

namespace fs = std::filesystem;

// One text that must load. `config` holds the expected settings without any messages; expect_loads
// copies it and puts `pt` or `en` into the list the test is about. A flag that is set repeats the
// same texts in the preparation or maestro list, and a flag left false requires that list to be
// empty.
struct LoadCase {
  const char* name;
  std::string file;
  ProjectConfig config;  // warnings left empty: they are the two lists below
  std::vector<std::string> pt;
  std::vector<std::string> en;
  bool of_preparation = false;  // the texts are the preparation's as well
  bool of_maestro = false;      // the texts are the maestro settings' as well
};

// One text that must not load, with the complete error expected in each language, including the
// prefix that names the file and, for syntax faults, the position.
struct FailCase {
  const char* name;
  std::string file;
  std::string pt;
  std::string en;
};

// GoogleTest builds a new fixture for each test, so no project file carries over from one test to
// the next. Within a test the folder is shared, and each case replaces the file of the case
// before.
class ProjectJson : public ::testing::Test {
 protected:
  // The folder name is a parameter so that the lookup test can also place a file under the former
  // name; all other tests use the current one.
  void write_project_file(std::string_view content, std::string_view folder = ".morvik") {
    fs::create_directories(project_ / folder);
    test::write_file(project_ / folder / "projeto.json", content);
  }

  // The guard must be alive during the load, because the messages are worded then and stored as
  // finished text. Changing the language afterwards would not alter a result already returned.
  Resultado<ProjectConfig> load(bool english) {
    test::LanguageGuard language(english);
    return load_project_json(project_);
  }

  // Each case in both languages, its texts expected in `texts` of the result.
  void expect_loads(std::span<const LoadCase> cases, std::vector<std::string> ProjectConfig::*texts) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // Written once per case, outside the language loop, so both loads see exactly the same bytes
      // and can differ only in their texts.
      write_project_file(c.file);
      for (const bool english : {false, true}) {
        auto loaded = load(english);
        // An ASSERT in a helper returns from the helper alone. Here that also prevents reading a
        // result that holds no settings, and the remaining cases of the table are then not run.
        ASSERT_TRUE(loaded) << loaded.error().texto;
        ProjectConfig expected = c.config;
        // The member pointer picks the list under test, so one helper serves both the warnings and
        // the problems.
        expected.*texts = english ? c.en : c.pt;
        // These copies have to come after the assignment above, since they take the texts of the
        // current language from it.
        if (c.of_preparation) expected.problemas_do_preparo = expected.*texts;
        if (c.of_maestro) expected.problemas_do_maestro = expected.*texts;
        // The list is compared by itself first, so that a wrong text shows up as readable strings.
        EXPECT_EQ((*loaded).*texts, expected.*texts);
        // The whole comparison then catches what the list cannot show: a setting that was lost or
        // changed, or a message that landed in a list the case expects to be empty.
        EXPECT_EQ(*loaded, expected) << (english ? "en" : "pt");
      }
    }
  }

  // Declared before project_, whose initializer reads its path; members are initialized in the
  // order of their declaration.
  test::TempDir dir_;
  fs::path project_ = dir_.path();
};

// Covers values that load cleanly and faults that give only a warning. Since the cases leave
// `problemas` empty, each one also proves that its fault is not raised to a problem. An
// unacceptable value may be replaced rather than dropped: paralelo 11 becomes 3, while a refused
// copiar entry simply disappears from the list.
TEST_F(ProjectJson, ValidatesEveryValueOnItsOwn) {
  // Mixes the forms a valid file may use. The blanks around "npm ci" survive, while those around
  // the type name and the maestro's model are trimmed. An agent may be a text or an object with a
  // single null member, as `maestro` is here. "Paralelo" with a capital is another, unknown key,
  // so its text value does no harm, and "notas" may repeat because only known keys are checked for
  // repeats.
  const std::string full = R"({
    "agentePadrao": "codex", "maestro": {"claude": null}, "paralelo": 10, "preparo": "  npm ci  ",
    "copiar": [".env", "config/local.json"], "vocabulario": ["worktree"], "ditadoMotor": "whisper",
    "tipos": [{"nome": " Bugfix ", "agente": "opencode", "modelo": "m", "cor": 1}],
    "maestroModelo": "  opus\t", "maestroEsforco": "high", "Paralelo": "x", "notas": 1, "notas": 2,
    "navegador": {"ligado": true, "url": "https://app.local/x", "servidores": ["playwright"], "manterLogin": true}
  })";
  // The url warnings quote the default address, so it is taken from the defaults instead of being
  // written out in the expected texts.
  const ConfigNavegador defaults = default_config_navegador();
  // In the copiar cases a doubled backslash is a JSON escape in the raw text and a C++ escape in
  // the expected one; both mean a single backslash. Backslash and drive forms are refused like
  // "/z" and "a/../b", and so is "./", which names the project folder itself, but "..." is an
  // ordinary name and stays. Duplicates stay too: "src" given twice is kept twice. Warnings follow
  // the order of the checks and not of the file: paralelo comes before ditadoMotor although the
  // file gives it last.
  const LoadCase cases[] = {
      {"every key valid, other keys skipped however often",
       full,
       {.agentePadrao = AgentKind::codex,
        .maestro = AgentKind::claude,
        .paralelo = 10,
        .preparo = "  npm ci  ",
        .copiar = {".env", "config/local.json"},
        .vocabulario = {"worktree"},
        .ditadoMotor = Motor::whisper,
        .tipos = {{.nome = "Bugfix", .agente = AgentKind::opencode, .modelo = "m"}},
        .maestroModelo = "opus",
        .maestroEsforco = Esforco::high,
        .navegador =
            {.ligado = true, .servidores = {Servidor::playwright}, .url = "https://app.local/x", .manterLogin = true}},
       {},
       {}},
      {"nulls count as absent",
       R"({"agentePadrao": null, "paralelo": null, "copiar": null, "navegador": null})",
       {},
       {},
       {}},
      {"blanks around the object", " \r\n\t{} \n", {}, {}, {}},
      {"paralelo 0",
       R"({"paralelo": 0})",
       {.paralelo = 3},
       {"paralelo inválido em projeto.json: 0 (usando 3)"},
       {"invalid paralelo in projeto.json: 0 (using 3)"}},
      {"paralelo 11",
       R"({"paralelo": 11})",
       {.paralelo = 3},
       {"paralelo inválido em projeto.json: 11 (usando 3)"},
       {"invalid paralelo in projeto.json: 11 (using 3)"}},
      {"paralelo -2",
       R"({"paralelo": -2})",
       {.paralelo = 3},
       {"paralelo inválido em projeto.json: -2 (usando 3)"},
       {"invalid paralelo in projeto.json: -2 (using 3)"}},
      {"copiar: only plain relative paths that name something",
       R"({"copiar": [".env", "..\\x", "C:\\y", "/z", "a/../b", "C:rel", ""]})",
       {.copiar = {".env"}},
       {"copiar inválido em projeto.json: ..\\x (ignorado)", "copiar inválido em projeto.json: C:\\y (ignorado)",
        "copiar inválido em projeto.json: /z (ignorado)", "copiar inválido em projeto.json: a/../b (ignorado)",
        "copiar inválido em projeto.json: C:rel (ignorado)", "copiar inválido em projeto.json:  (ignorado)"},
       {"invalid copiar in projeto.json: ..\\x (ignored)", "invalid copiar in projeto.json: C:\\y (ignored)",
        "invalid copiar in projeto.json: /z (ignored)", "invalid copiar in projeto.json: a/../b (ignored)",
        "invalid copiar in projeto.json: C:rel (ignored)", "invalid copiar in projeto.json:  (ignored)"}},
      {"copiar: the project folder itself is refused, kept entries stay as written",
       R"({"copiar": [".", "./", ".\\", "\\\\srv\\share", "./src", "src/", "...", "src", "src"]})",
       {.copiar = {"./src", "src/", "...", "src", "src"}},
       {"copiar inválido em projeto.json: . (ignorado)", "copiar inválido em projeto.json: ./ (ignorado)",
        "copiar inválido em projeto.json: .\\ (ignorado)",
        "copiar inválido em projeto.json: \\\\srv\\share (ignorado)"},
       {"invalid copiar in projeto.json: . (ignored)", "invalid copiar in projeto.json: ./ (ignored)",
        "invalid copiar in projeto.json: .\\ (ignored)", "invalid copiar in projeto.json: \\\\srv\\share (ignored)"}},
      {"bad single values, warned in check order",
       R"({"ditadoMotor": "MAC", "paralelo": 42})",
       {.paralelo = 3},
       {"paralelo inválido em projeto.json: 42 (usando 3)", "ditadoMotor inválido: use \"mac\" ou \"whisper\""},
       {"invalid paralelo in projeto.json: 42 (using 3)", "invalid ditadoMotor: use \"mac\" or \"whisper\""}},
      {"ditadoMotor as an object", R"({"ditadoMotor": {"mac": null}})", {.ditadoMotor = Motor::mac}, {}, {}},
      {"navegador: empty server list keeps devtools silently", R"({"navegador": {"servidores": []}})", {}, {}, {}},
      {"navegador: unknown server, repeats dropped, single-form warning",
       R"({"navegador": {"servidores": ["chrome", "playwright", {"playwright": null}]}})",
       {.navegador = {.servidores = {Servidor::playwright}}},
       {"navegador.servidores: item ignorado (use \"devtools\" ou \"playwright\")"},
       {"navegador.servidores: item ignorado (use \"devtools\" ou \"playwright\")"}},
      {"navegador: good url taken, bad flags warned",
       R"({"navegador": {"ligado": "sim", "url": "https://x.dev", "manterLogin": 1, "servidores": "devtools"}})",
       {.navegador = {.url = "https://x.dev"}},
       {"navegador.ligado inválido: use true ou false (ignorado)",
        "navegador.manterLogin inválido: use true ou false (ignorado)",
        "navegador.servidores inválido: precisa ser uma lista (ignorado)"},
       {"invalid navegador.ligado: use true or false (ignored)",
        "invalid navegador.manterLogin: use true or false (ignored)",
        "invalid navegador.servidores: must be a list (ignored)"}},
      {"navegador: url with a blank keeps the default",
       R"({"navegador": {"url": "http://a b", "ligado": true}})",
       {.navegador = {.ligado = true}},
       {"navegador.url inválida: use http:// ou https:// (usando " + defaults.url + ")"},
       {"invalid navegador.url: use http:// or https:// (using " + defaults.url + ")"}},
      {"navegador: scheme alone",
       R"({"navegador": {"url": "http://"}})",
       {},
       {"navegador.url inválida: use http:// ou https:// (usando " + defaults.url + ")"},
       {"invalid navegador.url: use http:// or https:// (using " + defaults.url + ")"}},
      {"navegador not an object",
       R"({"navegador": [true]})",
       {},
       {"navegador inválido em projeto.json: precisa ser um objeto (ignorado)"},
       {"invalid navegador in projeto.json: must be an object (ignored)"}},
  };
  // The texts of this table are expected among the warnings, which the user is not shown.
  expect_loads(cases, &ProjectConfig::warnings);
}

// Covers values that do not read as their key needs. Here the value is left out instead of
// replaced: paralelo 2.5 leaves the setting absent, where an integer out of range would have
// become 3. In a list only the bad items go, so copiar keeps ".env" when items 2 and 3 are no
// texts.
TEST_F(ProjectJson, ABadValueCostsOnlyItsOwnKey) {
  // Every key the file gives apart from the bad one still applies.
  const std::string rest = R"("paralelo": 4, "maestroModelo": "opus", "navegador": {"ligado": true})";
  // What `rest` alone must produce. A case whose bad key contributes nothing expects exactly this.
  const ProjectConfig kept{.paralelo = 4, .maestroModelo = "opus", .navegador = {.ligado = true}};
  // Adds the settings of `rest` to those a case expects from its own keys. The model and the
  // browser settings are overwritten, so a case that needs other values for them has to spell out
  // its whole configuration.
  const auto with = [&](ProjectConfig config) {
    config.paralelo = config.paralelo.value_or(4);
    config.maestroModelo = kept.maestroModelo;
    config.navegador = kept.navegador;
    return config;
  };
  // Item numbers in the messages count from 1. A quoted value is cut after 40 characters: the
  // preparo list ends in "np… because its JSON text reaches 40 there. Type names are compared
  // trimmed and without regard to case, so "bugfix " repeats " Bugfix", and a no-break space alone
  // counts as blank. A type may also be a list read by position, name first and agent third.
  // Repeated keys are reported before bad values, which is why maestroEsforco precedes
  // maestroModelo in the case that gives it twice.
  const LoadCase cases[] = {
      {"agentePadrao naming no agent",
       R"({"agentePadrao": "Claude", )" + rest + "}",
       kept,
       {"agentePadrao desconhecido em projeto.json: \"Claude\" (use \"claude\", \"codex\", \"antigravity\" ou "
        "\"opencode\"; ignorado)"},
       {"agentePadrao desconhecido em projeto.json: \"Claude\" (use \"claude\", \"codex\", \"antigravity\" or "
        "\"opencode\"; ignored)"}},
      {"maestro naming no agent, agentePadrao kept",
       R"({"maestro": {"gpt": null}, "agentePadrao": "codex", )" + rest + "}",
       with({.agentePadrao = AgentKind::codex}),
       {"maestro desconhecido em projeto.json: {\"gpt\":null} (use \"claude\", \"codex\", \"antigravity\" ou "
        "\"opencode\"; ignorado)"},
       {"maestro desconhecido em projeto.json: {\"gpt\":null} (use \"claude\", \"codex\", \"antigravity\" or "
        "\"opencode\"; ignored)"}},
      {"copiar given as a text, agentePadrao kept",
       R"({"agentePadrao": "codex", "copiar": ".env", )" + rest + "}",
       with({.agentePadrao = AgentKind::codex}),
       {"copiar inválido em projeto.json: precisa ser uma lista de textos, veio \".env\" (ignorado)"},
       {"invalid copiar in projeto.json: must be a list of texts, got \".env\" (ignored)"},
       true},
      {"copiar with items that are no text keeps the texts",
       R"({"copiar": [".env", 3, ["x"]], )" + rest + "}",
       with({.copiar = {".env"}}),
       {"copiar: item 2 inválido em projeto.json: precisa ser um texto, veio 3 (ignorado)",
        "copiar: item 3 inválido em projeto.json: precisa ser um texto, veio [\"x\"] (ignorado)"},
       {"copiar: invalid item 2 in projeto.json: must be a text, got 3 (ignored)",
        "copiar: invalid item 3 in projeto.json: must be a text, got [\"x\"] (ignored)"},
       true},
      {"paralelo 2.5",
       R"({"paralelo": 2.5, "maestroModelo": "opus", "navegador": {"ligado": true}})",
       {.maestroModelo = "opus", .navegador = {.ligado = true}},
       {"paralelo inválido em projeto.json: precisa ser um número inteiro, veio 2.5 (ignorado)"},
       {"invalid paralelo in projeto.json: must be a whole number, got 2.5 (ignored)"}},
      {"paralelo beyond the signed 64-bit range",
       R"({"paralelo": 18446744073709551615, "maestroModelo": "opus", "navegador": {"ligado": true}})",
       {.maestroModelo = "opus", .navegador = {.ligado = true}},
       {"paralelo inválido em projeto.json: precisa ser um número inteiro, veio 18446744073709551615 (ignorado)"},
       {"invalid paralelo in projeto.json: must be a whole number, got 18446744073709551615 (ignored)"}},
      {"preparo given as a list, a long value cut short",
       R"({"preparo": ["npm ci", "npm run build", "npm test", "npm run lint"], )" + rest + "}",
       kept,
       {"preparo inválido em projeto.json: precisa ser um texto, veio [\"npm ci\",\"npm run build\",\"npm test\",\"np… (ignorado)"},
       {"invalid preparo in projeto.json: must be a text, got [\"npm ci\",\"npm run build\",\"npm test\",\"np… (ignored)"},
       true},
      {"vocabulario given as a text",
       R"({"vocabulario": "w", )" + rest + "}",
       kept,
       {"vocabulario inválido em projeto.json: precisa ser uma lista de textos, veio \"w\" (ignorado)"},
       {"invalid vocabulario in projeto.json: must be a list of texts, got \"w\" (ignored)"}},
      {"vocabulario keeps non-empty texts untrimmed and names each item left out",
       R"({"vocabulario": ["worktree", "", 3, "  ", null, []]})",
       {.vocabulario = {"worktree", "  "}},
       {"vocabulario: item 2 inválido em projeto.json: precisa ser um texto não vazio, veio \"\" (ignorado)",
        "vocabulario: item 3 inválido em projeto.json: precisa ser um texto não vazio, veio 3 (ignorado)",
        "vocabulario: item 5 inválido em projeto.json: precisa ser um texto não vazio, veio null (ignorado)",
        "vocabulario: item 6 inválido em projeto.json: precisa ser um texto não vazio, veio [] (ignorado)"},
       {"vocabulario: invalid item 2 in projeto.json: must be a non-empty text, got \"\" (ignored)",
        "vocabulario: invalid item 3 in projeto.json: must be a non-empty text, got 3 (ignored)",
        "vocabulario: invalid item 5 in projeto.json: must be a non-empty text, got null (ignored)",
        "vocabulario: invalid item 6 in projeto.json: must be a non-empty text, got [] (ignored)"}},
      {"tipos: a repeated name, a missing and a blank name",
       R"({"tipos": [{"nome": " Bugfix", "agente": "codex"}, {"nome": "bugfix ", "agente": "claude"},
                     {"agente": "claude"}, {"nome": " \u00a0", "agente": "claude"}, ["Média", "", "codex"]]})",
       {.tipos = {{.nome = "Bugfix", .agente = AgentKind::codex}, {.nome = "Média", .agente = AgentKind::codex}}},
       {"tipos: item 2 \"bugfix \" repete o nome do item 1 em projeto.json (ignorado)",
        "tipos: item 3 inválido em projeto.json: missing field `nome` (ignorado)",
        "tipos: item 4 sem nome em projeto.json (ignorado)"},
       {"tipos: item 2 \"bugfix \" repeats the name of item 1 in projeto.json (ignored)",
        "tipos: invalid item 3 in projeto.json: missing field `nome` (ignored)",
        "tipos: item 4 in projeto.json has no name (ignored)"},
       false,
       true},
      {"tipos naming no agent, each by its name",
       R"({"tipos": [{"nome": "A", "agente": "claude"}, {"nome": "B", "agente": "Claude"}, ["C", "", 7]]})",
       {.tipos = {{.nome = "A", .agente = AgentKind::claude}}},
       {"tipos: item 2 \"B\": agente desconhecido \"Claude\" (use \"claude\", \"codex\", \"antigravity\" ou "
        "\"opencode\"; ignorado)",
        "tipos: item 3 \"C\": agente desconhecido 7 (use \"claude\", \"codex\", \"antigravity\" ou \"opencode\"; "
        "ignorado)"},
       {"tipos: item 2 \"B\": unknown agente \"Claude\" (use \"claude\", \"codex\", \"antigravity\" or "
        "\"opencode\"; ignored)",
        "tipos: item 3 \"C\": unknown agente 7 (use \"claude\", \"codex\", \"antigravity\" or \"opencode\"; "
        "ignored)"},
       false,
       true},
      {"tipos not a list",
       R"({"tipos": {"nome": "x"}})",
       {},
       {"tipos inválido em projeto.json: precisa ser uma lista de tipos, veio {\"nome\":\"x\"} (ignorado)"},
       {"invalid tipos in projeto.json: must be a list of types, got {\"nome\":\"x\"} (ignored)"},
       false,
       true},
      {"the maestro's model and effort that do not read",
       R"({"maestroEsforco": "Medium", "maestroModelo": "  ", "paralelo": 4})",
       {.paralelo = 4},
       {"maestroModelo inválido em projeto.json: precisa ser um texto não vazio, veio \"  \" (ignorado)",
        "maestroEsforco inválido em projeto.json: \"Medium\" (use \"low\", \"medium\" ou \"high\"; ignorado)"},
       {"invalid maestroModelo in projeto.json: must be a non-empty text, got \"  \" (ignored)",
        "invalid maestroEsforco in projeto.json: \"Medium\" (use \"low\", \"medium\" or \"high\"; ignored)"},
       false,
       true},
      {"maestroModelo that is no text, maestroEsforco given twice",
       R"({"maestroModelo": 5, "maestroEsforco": "low", "maestroEsforco": "high"})",
       {},
       {"maestroEsforco aparece mais de uma vez em projeto.json (ignorado)",
        "maestroModelo inválido em projeto.json: precisa ser um texto não vazio, veio 5 (ignorado)"},
       {"maestroEsforco appears more than once in projeto.json (ignored)",
        "invalid maestroModelo in projeto.json: must be a non-empty text, got 5 (ignored)"},
       false,
       true},
      {"a known key twice: neither value is taken",
       R"({"agentePadrao": "codex", "agentePadrao": "claude", "agentePadrao": "opencode", )" + rest + "}",
       kept,
       {"agentePadrao aparece mais de uma vez em projeto.json (ignorado)"},
       {"agentePadrao appears more than once in projeto.json (ignored)"}},
  };
  // The flags matter in this table: faults in preparo and copiar must also reach the preparation's
  // list, and those of the types, model and effort the maestro's.
  expect_loads(cases, &ProjectConfig::problemas);
}

// Covers the faults that leave no settings at all. Syntax faults carry a position whose lines
// count from 1, while the column can be 0 when the very first value is missing or of the wrong
// type.
TEST_F(ProjectJson, FailsTheWholeLoadOnlyWhenTheTextIsNoObject) {
  const FailCase cases[] = {
      {"empty file", "", "projeto.json inválido: o arquivo acaba antes de um valor na linha 1, coluna 0",
       "invalid projeto.json: EOF while parsing a value at line 1 column 0"},
      {"byte-order mark", "\xEF\xBB\xBF{}", "projeto.json inválido: esperava um valor na linha 1, coluna 1",
       "invalid projeto.json: expected value at line 1 column 1"},
      {"trailing text", "{} x", "projeto.json inválido: há texto depois do objeto na linha 1, coluna 4",
       "invalid projeto.json: trailing characters at line 1 column 4"},
      {"a missing comma", "{\n  \"paralelo\": 2\n  \"preparo\": \"x\"\n}",
       "projeto.json inválido: esperava `,` ou `}` na linha 3, coluna 3",
       "invalid projeto.json: expected `,` or `}` at line 3 column 3"},
      {"a list instead of the object", "[1]",
       "projeto.json inválido: o arquivo precisa ser um objeto JSON na linha 1, coluna 0",
       "invalid projeto.json: invalid type: sequence, expected a JSON object at line 1 column 0"},
      {"broken inside a key the reader skips", R"({"notas": [1, }, "paralelo": 2})",
       "projeto.json inválido: esperava um valor na linha 1, coluna 15",
       "invalid projeto.json: expected value at line 1 column 15"},
      {"not UTF-8", "{\"preparo\": \"\xff\"}", "projeto.json inválido: não foi possível ler o arquivo",
       "invalid projeto.json: could not read the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_project_file(c.file);
    for (const bool english : {false, true}) {
      auto loaded = load(english);
      // Stops here if the load succeeded, since the next line reads the error.
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.error().texto, english ? c.en : c.pt);
    }
  }
}

// Walks one project through the states of the lookup in order; each step builds on the files left
// by the step before, so the steps cannot be moved.
TEST_F(ProjectJson, FindsTheFileUnderTheFormerFolderOnlyWhenTheNewOneHasNone) {
  // With neither file present the load succeeds with the defaults, and the path falls back to the
  // current folder name.
  auto loaded = load(false);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, ProjectConfig{});
  EXPECT_EQ(project_json_path(project_), project_ / ".morvik" / "projeto.json");

  // The current folder exists but is empty. What counts is the file entry and not its folder, so
  // the former name is still used.
  fs::create_directories(project_ / ".morvik");
  write_project_file(R"({"paralelo": 4})", ".zandoreth");
  EXPECT_EQ(project_json_path(project_), project_ / ".zandoreth" / "projeto.json");
  EXPECT_EQ(load(false)->paralelo, 4);

  // Both files exist now with different values, 4 and 5, so the loaded number shows which one was
  // read.
  write_project_file(R"({"paralelo": 5})");
  EXPECT_EQ(project_json_path(project_), project_ / ".morvik" / "projeto.json");
  EXPECT_EQ(load(false)->paralelo, 5);

  // A folder takes the place of the file. It still counts as an entry, so the load fails instead
  // of quietly going back to the value 4 under the former name.
  fs::remove(project_ / ".morvik" / "projeto.json");
  fs::create_directories(project_ / ".morvik" / "projeto.json");
  EXPECT_EQ(load(true).error().texto, "invalid projeto.json: could not read the file");
}

// Compares the accepted forms of one folder with a single canonical path, then goes through the
// reasons for refusal and their texts.
TEST(ProjectFolder, CheckGivesTheCanonicalFolderOrWhyNot) {
  test::TempDir dir;
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  test::write_file(dir / "file.txt", "x");
  // The target is never created, so this link exists as an entry but leads nowhere.
  fs::create_symlink(dir / "gone", dir / "broken");
  // Computed rather than joined by hand, because the temporary folder may itself be reached
  // through a link.
  const std::string canonical = fs::canonical(dir / "real").string();

  // A direct path, a link and a path with ".." all give the same text, so one project cannot
  // appear under several names.
  EXPECT_EQ(check_project_folder((dir / "real").string()), canonical);
  EXPECT_EQ(check_project_folder((dir / "link").string()), canonical);
  EXPECT_EQ(check_project_folder((dir / "real" / ".." / "real").string()), canonical);

  const std::string file = (dir / "file.txt").string();
  const std::string gone = (dir / "gone").string();
  // These errors return the folder exactly as it was passed in, so the user recognizes it in the
  // message.
  EXPECT_EQ(check_project_folder(file).error(), (ProjectFolderError{ProjectFolderError::Kind::NotAFolder, file}));
  EXPECT_EQ(check_project_folder(gone).error(), (ProjectFolderError{ProjectFolderError::Kind::Missing, gone}));
  const std::string broken = (dir / "broken").string();
  // A dangling link is reported as missing, because the check follows links to the target.
  EXPECT_EQ(check_project_folder(broken).error().kind, ProjectFolderError::Kind::Missing);
  // Reached through a link with a plain name, the folder itself is named in Latin-1.
  fs::create_directories(dir / "caf\xe9");
  // The byte 0xE9 on its own is not valid UTF-8. The link has a plain name, so the refusal can
  // only come from checking the resolved path and not the given one.
  fs::create_directory_symlink(dir / "caf\xe9", dir / "cafe");
  const auto latin1 = check_project_folder((dir / "cafe").string());
  ASSERT_FALSE(latin1);
  // Here the error names the resolved folder, with the invalid byte replaced by U+FFFD, so that
  // the text can be displayed and stored.
  EXPECT_EQ(latin1.error(),
            (ProjectFolderError{ProjectFolderError::Kind::NotUtf8, fs::canonical(dir.path()).string() + "/caf\uFFFD"}));

  {
    // The inner scope ends the Portuguese guard before the English one below begins.
    test::LanguageGuard pt(false);
    EXPECT_EQ(project_folder_error_text(check_project_folder(gone).error()),
              "A pasta " + gone + " não existe mais. Escolha outra.");
    EXPECT_EQ(project_folder_error_text(check_project_folder(file).error()), file + " não é uma pasta.");
    // The error was made before either guard existed: it holds only the kind and the folder, and
    // gets its language when it is turned into text.
    EXPECT_EQ(project_folder_error_text(latin1.error()),
              "O caminho " + latin1.error().folder +
                  " tem caracteres que não são UTF-8 válido. Renomeie a pasta e abra de novo.");
  }
  test::LanguageGuard en(true);
  // The same two refusals again, to show that the wording follows the language while the folder
  // stays unchanged.
  EXPECT_EQ(project_folder_error_text(check_project_folder(gone).error()),
            "The folder " + gone + " no longer exists. Pick another one.");
  EXPECT_EQ(project_folder_error_text(check_project_folder(file).error()), file + " is not a folder.");
}

}  // namespace
}  // namespace morvik::workspace
