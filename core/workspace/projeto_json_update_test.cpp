/*
 * Tests the save functions against real files in a temporary directory, mostly by comparing the
 * resulting text byte for byte. Each test seeds projeto.json or leaves it absent, saves through
 * one or more of the functions, then reads the file back as raw text, parsed JSON or through
 * load_project_json. Saves within a test build on one another, so later expectations depend on
 * what earlier calls left in the file. Error messages are checked in Portuguese and English by
 * switching the language with a guard.
 */
#include "core/workspace/projeto_json_update.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/workspace/projeto_json.hpp"
#include "tests/support/language.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::workspace {
namespace {

namespace fs = std::filesystem;

class ProjectJsonUpdate : public ::testing::Test {
 protected:
  fs::path file() const { return dir_ / ".morvik" / "projeto.json"; }
  // Seeds the file exactly as given, creating its folder first. Passing another folder name puts
  // the file where an earlier layout kept it.
  void write(std::string_view content, std::string_view folder = ".morvik") const {
    fs::create_directories(dir_ / folder);
    test::write_file(dir_ / folder / "projeto.json", content);
  }
  std::string content() const { return test::read_file(file()); }

  test::TempDir dir_;
  // Initialised from dir_, so it must stay declared after it.
  fs::path project_ = dir_.path();
};

TEST_F(ProjectJsonUpdate, DictationOnAProjectWithoutTheFolderWritesExactlyItsKeys) {
  ASSERT_TRUE(save_project_dictation(project_, {"worktree"}, Motor::whisper));
  EXPECT_EQ(content(), "{\n  \"ditadoMotor\": \"whisper\",\n  \"vocabulario\": [\n    \"worktree\"\n  ]\n}\n");

  // The stored list holds one item that reads and the new list is empty, so the item is dropped
  // and an empty array remains. The motor reads as well, so passing none erases its key.
  ASSERT_TRUE(save_project_dictation(project_, {}, std::nullopt));
  EXPECT_EQ(content(), "{\n  \"vocabulario\": []\n}\n");
}

TEST_F(ProjectJsonUpdate, KeepsEveryKeyItDoesNotOwnAndSortsTheDocument) {
  // The string under "vocabulario" is no array, so the saved list replaces it whole, with its
  // empty and repeated words intact. "Zeta" comes out first because uppercase letters precede
  // lowercase ones in byte order, and 1.50 comes back as 1.5 because numbers are parsed and
  // printed again.
  write(R"({"paralelo": 42, "notas": {"z": 1.50, "a": [1, 2]}, "ditadoMotor": "mac", "Zeta": true,
            "navegador": {"url": "http://old", "extra": 1}, "vocabulario": "not a list", "copiar": ["..\\x"]})");
  ASSERT_TRUE(save_project_dictation(project_, {"", "b", "b"}, std::nullopt));
  EXPECT_EQ(content(), R"({
  "Zeta": true,
  "copiar": [
    "..\\x"
  ],
  "navegador": {
    "extra": 1,
    "url": "http://old"
  },
  "notas": {
    "a": [
      1,
      2
    ],
    "z": 1.5
  },
  "paralelo": 42,
  "vocabulario": [
    "",
    "b",
    "b"
  ]
}
)");

  ConfigNavegador navegador{
      .ligado = true, .servidores = {Servidor::playwright, Servidor::devtools}, .url = "https://a"};
  // Unlike the lists, "navegador" is replaced as one value, so the "extra" member that survived
  // the previous save disappears here.
  ASSERT_TRUE(save_project_browser(project_, navegador));
  // The first type leaves its model and effort unset and those members are omitted from the JSON;
  // the second has a model that is set but empty, which must be written as "".
  const std::vector<TipoTarefa> tipos = {
      {.nome = "Testes E2E", .agente = AgentKind::claude},
      {.nome = "Básica", .descricao = "d", .agente = AgentKind::codex, .modelo = "", .esforco = Esforco::low},
  };
  ASSERT_TRUE(save_project_maestro(project_, tipos, "opus", Esforco::high));
  const std::string after = content();
  EXPECT_NE(after.find(R"(  "navegador": {
    "ligado": true,
    "manterLogin": false,
    "servidores": [
      "playwright",
      "devtools"
    ],
    "url": "https://a"
  },)"),
            std::string::npos)
      << after;
  // Matching three neighbouring keys in one string checks their order as well as their values.
  EXPECT_NE(after.find(R"(  "maestroEsforco": "high",
  "maestroModelo": "opus",
  "navegador")"),
            std::string::npos)
      << after;
  EXPECT_NE(after.find(R"(  "tipos": [
    {
      "agente": "claude",
      "descricao": "",
      "nome": "Testes E2E"
    },
    {
      "agente": "codex",
      "descricao": "d",
      "esforco": "low",
      "modelo": "",
      "nome": "Básica"
    }
  ],)"),
            std::string::npos)
      << after;
  EXPECT_NE(after.find("\"paralelo\": 42"), std::string::npos);

  auto loaded = load_project_json(project_);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->navegador, navegador);
  EXPECT_EQ(loaded->tipos, tipos);

  // Both stored types read, so an empty list removes them, yet "tipos" itself stays as an empty
  // array while the two optional keys are erased.
  ASSERT_TRUE(save_project_maestro(project_, {}, std::nullopt, std::nullopt));
  const std::string cleared = content();
  EXPECT_NE(cleared.find("\"tipos\": []"), std::string::npos);
  EXPECT_EQ(cleared.find("maestroModelo"), std::string::npos);
  EXPECT_EQ(cleared.find("maestroEsforco"), std::string::npos);
}

// The settings the user saves are those the reader showed; what it could not
// read was never shown, so a save is no choice about it.
TEST_F(ProjectJsonUpdate, ASaveKeepsWhatTheReaderLeftOut) {
  // Values the reader rejects: enum names with the wrong capitals, a number as model, a non-string
  // and an empty word, a type with a bad agent and a bare number. Just "a" and the type "A" read.
  write(R"({"ditadoMotor": "Whisper", "maestroEsforco": "Medium", "maestroModelo": 7, "vocabulario": ["a", 5, ""],
            "tipos": [{"nome": "B", "agente": "Claude"}, {"nome": "A", "agente": "claude"}, 3]})");
  const auto now = [&] { return nlohmann::json::parse(content()); };
  const std::vector<TipoTarefa> tipos = {{.nome = "C", .agente = AgentKind::codex},
                                         {.nome = "D", .agente = AgentKind::claude}};
  // "C" takes the slot of "A", the one type that read, and "D" goes to the end after the 3. In the
  // same way "x" replaces "a" and "y" follows the empty word. Passing none leaves the unreadable
  // single values alone.
  ASSERT_TRUE(save_project_maestro(project_, tipos, std::nullopt, std::nullopt));
  ASSERT_TRUE(save_project_dictation(project_, {"x", "y"}, std::nullopt));
  EXPECT_EQ(now(), nlohmann::json::parse(R"({"ditadoMotor": "Whisper", "maestroEsforco": "Medium", "maestroModelo": 7,
      "vocabulario": ["x", 5, "", "y"],
      "tipos": [{"nome": "B", "agente": "Claude"}, {"nome": "C", "agente": "codex", "descricao": ""}, 3,
                {"nome": "D", "agente": "claude", "descricao": ""}]})"));

  // A given value does replace one that did not read, so 7 becomes "opus". The empty lists drop
  // the items saved just before but still keep the unreadable ones in their order.
  ASSERT_TRUE(save_project_maestro(project_, {}, "opus", Esforco::high));
  ASSERT_TRUE(save_project_dictation(project_, {}, Motor::mac));
  EXPECT_EQ(now(), nlohmann::json::parse(R"({"ditadoMotor": "mac", "maestroEsforco": "high", "maestroModelo": "opus",
      "vocabulario": [5, ""], "tipos": [{"nome": "B", "agente": "Claude"}, 3]})"));
}

TEST_F(ProjectJsonUpdate, RefusesAFileThatIsNoSingleObject) {
  const struct {
    const char* name;
    const char* file;
    const char* pt;
    const char* en;
  } cases[] = {
      {"empty", "", "projeto.json inválido: EOF while parsing a value at line 1 column 0",
       "invalid projeto.json: EOF while parsing a value at line 1 column 0"},
      {"byte-order mark", "\xEF\xBB\xBF{}", "projeto.json inválido: expected value at line 1 column 1",
       "invalid projeto.json: expected value at line 1 column 1"},
      {"a list", "[]", "projeto.json inválido: invalid type: sequence, expected a map at line 1 column 0",
       "invalid projeto.json: invalid type: sequence, expected a map at line 1 column 0"},
      {"text after the object", "{}x", "projeto.json inválido: trailing characters at line 1 column 3",
       "invalid projeto.json: trailing characters at line 1 column 3"},
      {"not UTF-8", "{\"a\": \"\xff\"}", "projeto.json inválido: não foi possível ler o arquivo",
       "invalid projeto.json: could not read the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.file);
    // The second language can reuse the seeded file because a refused save leaves it untouched,
    // which the last check of each pass confirms.
    for (const bool english : {false, true}) {
      test::LanguageGuard language(english);
      auto saved = save_project_dictation(project_, {"w"}, Motor::mac);
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error().texto, english ? c.en : c.pt);
      EXPECT_EQ(content(), c.file);
    }
  }
  // Whitespace around the object is accepted. Adding an empty "vocabulario" still changes the
  // document, so the file is rewritten in its pretty form.
  for (const char* blanks_around : {"{}", " \t\r\n{}\n "}) {
    write(blanks_around);
    ASSERT_TRUE(save_project_dictation(project_, {}, std::nullopt));
    EXPECT_EQ(content(), "{\n  \"vocabulario\": []\n}\n");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / ".morvik"), fs::directory_iterator{}), 1)
      << "no temporary file is left behind";
}

TEST_F(ProjectJsonUpdate, BadBrowserUrlIsRefusedBeforeTheFileIsRead) {
  fs::create_directories(file());  // unreadable: a folder where the file should be
  for (const bool english : {false, true}) {
    test::LanguageGuard language(english);
    auto saved = save_project_browser(project_, ConfigNavegador{.url = "http://"});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().texto, english ? "Invalid URL: use http:// or https:// with no spaces"
                                           : "URL inválida: use http:// ou https:// e sem espaços");
  }
  // The default configuration passes the url check, so this call goes on to the file and fails
  // there. Getting the url message above instead shows that the url is checked first.
  EXPECT_EQ(save_project_browser(project_, ConfigNavegador{}).error().texto,
            "projeto.json inválido: não foi possível ler o arquivo");
  EXPECT_TRUE(fs::is_directory(file()));

  // Removes the folder standing in for the file, which works because the failed saves put nothing
  // inside it.
  fs::remove(file());
  write(R"({"navegador": {"ligado": true}})");
  EXPECT_FALSE(save_project_browser(project_, ConfigNavegador{.url = "https://a b"}));
  EXPECT_EQ(content(), R"({"navegador": {"ligado": true}})");
}

TEST_F(ProjectJsonUpdate, FormerFolderIsReadOnceAndLeftAsItWas) {
  const std::string former = R"({"preparo": "make", "ditadoMotor": "mac"})";
  write(former, ".zandoreth");
  // With no file in .morvik yet, the document comes from the former folder, so "preparo" is
  // carried over while the motor is removed by passing none.
  ASSERT_TRUE(save_project_dictation(project_, {"a"}, std::nullopt));
  EXPECT_EQ(content(), "{\n  \"preparo\": \"make\",\n  \"vocabulario\": [\n    \"a\"\n  ]\n}\n");
  EXPECT_EQ(test::read_file(dir_ / ".zandoreth" / "projeto.json"), former);

  // "vocabulario" exists just in the new file, so finding it after this save proves which of the
  // two was read.
  ASSERT_TRUE(save_project_maestro(project_, {}, "sonnet", std::nullopt));
  const std::string second = content();
  EXPECT_NE(second.find("\"vocabulario\""), std::string::npos) << "the second update read the new file";
  EXPECT_NE(second.find("\"maestroModelo\": \"sonnet\""), std::string::npos);
  EXPECT_EQ(test::read_file(dir_ / ".zandoreth" / "projeto.json"), former);
}

TEST_F(ProjectJsonUpdate, FolderThatCannotBeMadeFailsWithTheSystemReason) {
  // A regular file occupies the folder's name, so the folder cannot be created.
  test::write_file(dir_ / ".morvik", "a file");
  test::LanguageGuard en(true);
  auto saved = save_project_dictation(project_, {}, std::nullopt);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().texto.starts_with("could not create .morvik: ")) << saved.error().texto;
  // The system's wording varies, so the test asks just that some reason follows the prefix.
  EXPECT_GT(saved.error().texto.size(), std::string("could not create .morvik: ").size());
}

// Each save rewrites the whole document, so without the per-project lock a thread could write back
// a copy read before another thread's change and undo it.
TEST_F(ProjectJsonUpdate, ConcurrentUpdatesOfDifferentKeysLoseNeither) {
  constexpr int kRounds = 60;
  std::thread dictation([&] {
    // Each round replaces the single word of the round before, so the list never grows: after "58"
    // comes "59" in the same slot. A failed ASSERT inside the lambda ends that thread's loop, not
    // the test.
    for (int i = 0; i < kRounds; ++i) ASSERT_TRUE(save_project_dictation(project_, {std::to_string(i)}, Motor::mac));
  });
  std::thread browser([&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_TRUE(save_project_browser(project_, ConfigNavegador{.url = "http://h/" + std::to_string(i)}));
    }
  });
  std::thread maestro([&] {
    for (int i = 0; i < kRounds; ++i) ASSERT_TRUE(save_project_maestro(project_, {}, std::to_string(i), std::nullopt));
  });
  dictation.join();
  browser.join();
  maestro.join();

  auto loaded = load_project_json(project_);
  ASSERT_TRUE(loaded) << loaded.error().texto;
  // Each thread writes its own keys in increasing order, so whatever the interleaving, its last
  // round, 59, must be what remains.
  const std::string last = std::to_string(kRounds - 1);
  EXPECT_EQ(loaded->vocabulario, std::vector<std::string>{last});
  EXPECT_EQ(loaded->navegador.url, "http://h/" + last);
  EXPECT_EQ(loaded->maestroModelo, last);
  EXPECT_TRUE(loaded->warnings.empty());
}

}  // namespace
}  // namespace morvik::workspace
