// The MCP server through the real executable: scripted transcripts, byte for byte.
#include "core/coordenacao/mcp.hpp"

#include <gtest/gtest.h>

#include "core/coordenacao/linhas.hpp"
#include "core/coordenacao/processo_de_teste.hpp"
#include "core/coordenacao/quadro.hpp"
#include "tests/build_paths.hpp"

namespace morvik::coordenacao {
namespace {

using teste::mission_task;
using teste::Vars;

// Sends the whole input at once and lets its end stop the server, so `out` holds the replies in
// the order of the requests.
test::RunResult serve(const std::string& input, const Vars& vars) {
  return test::run_process({test::morvik_exe(), "--zd-mcp"},
                           {.stdin_text = input, .env = teste::environment_with(vars), .cwd = {}});
}

// The tools/list recordings carry id 1; a test that asks under another id must swap it in before
// comparing.
std::string golden(const char* name) {
  return test::read_file(std::filesystem::path(MORVIK_SOURCE_DIR) / "core/coordenacao/testdata" / name);
}

// Already escaped as it appears inside a JSON string, since it is joined to the raw expected
// output: the quotes after -Command are written there as \".
const std::string kAdvicePt =
    "Para usar um recurso, peça a vez: morvik vez <recurso> -- <comando>. A espera pode ser longa. Não mate nem "
    "relance o comando, e rode em segundo plano se o seu terminal corta comandos demorados. O morvik vez executa um "
    "comando só, sem shell: comando composto (com &&, ;, | ou cd) vai inteiro entre aspas dentro de sh -c '...' (no "
    "Windows, powershell -Command \\\"...\\\"). Exemplo: morvik vez porta-3000 -- sh -c 'npm run build && npm test'.";

// Nineteen lines go in and fifteen replies come out. The notification, the two blank lines and
// {"method":5}, which has no id, are passed over in silence.
TEST(McpServer, AnswersATaskAgentsTranscript) {
  test::TempDir projeto;
  // One process takes good and bad lines mixed, which also shows that an error leaves the next
  // request unharmed. Two values on one line, {"id":1}{"id":2}, make a single parse error rather
  // than two requests, and the line ending in \r\n is read like the others.
  const std::string input =
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2025-03-26\",\"capabilities\":{}}}\n"
      "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
      " \t \n"
      "\n"
      "{\"id\":\"a\",\"method\":\"initialize\",\"params\":{\"protocolVersion\":5}}\n"
      "{\"id\":null,\"method\":\"ping\"}\n"
      "[]\n"
      "{\"id\":1}{\"id\":2}\n"
      "nonsense\n"
      "{\"method\":5}\n"
      "{\"id\":7}\n"
      "{\"id\":[1,{\"b\":2,\"a\":1}],\"method\":5}\n"
      "{\"id\":true,\"method\":\"nope\"}\n"
      "{\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"quadro_ler\"}}\r\n"
      "{\"id\":3,\"method\":\"tools/call\",\"params\":{\"name\":\"quadro_escrever\",\"arguments\":{\"texto\":\" oi\\u0000 \xff \"}}}\n"
      "{\"id\":4,\"method\":\"tools/call\",\"params\":{\"name\":\"quadro_escrever\",\"arguments\":{\"texto\":7}}}\n"
      "{\"id\":5,\"method\":\"tools/call\"}\n"
      "{\"id\":6,\"method\":\"tools/call\",\"params\":{\"name\":\"recursos\",\"arguments\":{}}}\n"
      "{\"id\":8,\"method\":\"tools/list\"}";  // the last line may end without a line feed
  const auto result = serve(input, mission_task(projeto.path(), 7, 3));
  // Refused requests do not affect the exit code; reaching the end of the input is a normal end.
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  std::string tools = golden("mcp_tools_list_pt.jsonl");
  // Replaces the first match, six characters long. Keys are written in alphabetical order, so the
  // reply's own "id" comes before anything in its result.
  tools.replace(tools.find("\"id\":1"), 6, "\"id\":8");
  // The sorted keys also apply within an id: [1,{"b":2,"a":1}] comes back as [1,{"a":1,"b":2}].
  EXPECT_EQ(
      result.out,
      "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"capabilities\":{\"tools\":{}},\"protocolVersion\":\"2025-03-26\","
      "\"serverInfo\":{\"name\":\"morvik-missao\",\"version\":\"0.1.0\"}}}\n"
      "{\"id\":\"a\",\"jsonrpc\":\"2.0\",\"result\":{\"capabilities\":{\"tools\":{}},\"protocolVersion\":\"2024-11-05\","
      "\"serverInfo\":{\"name\":\"morvik-missao\",\"version\":\"0.1.0\"}}}\n"
      "{\"id\":null,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
      "{\"error\":{\"code\":-32600,\"message\":\"invalid request\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n"
      "{\"error\":{\"code\":-32700,\"message\":\"parse error\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n"
      "{\"error\":{\"code\":-32700,\"message\":\"parse error\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n"
      "{\"error\":{\"code\":-32600,\"message\":\"invalid request\"},\"id\":7,\"jsonrpc\":\"2.0\"}\n"
      "{\"error\":{\"code\":-32600,\"message\":\"invalid request\"},\"id\":[1,{\"a\":1,\"b\":2}],\"jsonrpc\":\"2.0\"}\n"
      "{\"error\":{\"code\":-32601,\"message\":\"method not found\"},\"id\":true,\"jsonrpc\":\"2.0\"}\n"
      "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"Esta missão ainda não tem quadro.\",\"type\":\"text\"}]}}\n"
      "{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"Linha gravada: oi  \xef\xbf\xbd\",\"type\":\"text\"}]}}\n"
      "{\"id\":4,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"o argumento \\\"texto\\\" é obrigatório e precisa ser "
      "um texto\",\"type\":\"text\"}],\"isError\":true}}\n"
      "{\"id\":5,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"ferramenta desconhecida: \",\"type\":\"text\"}],"
      "\"isError\":true}}\n"
      "{\"id\":6,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"Esta missão não declarou recursos.\\n" +
          kAdvicePt + "\",\"type\":\"text\"}]}}\n" + tools);
  // The file must hold exactly what the reply showed. The outer spaces are gone, the NUL has
  // become a space beside the one already there, and the byte \xff is now U+FFFD.
  EXPECT_EQ(test::read_file((pasta_da_missao(projeto.path(), 7) / nome_da_linha(3))), "oi  \xef\xbf\xbd");
}

// Covers three callers: one outside any mission, the consolidation, and a task that clears its
// line.
TEST(McpServer, RefusesToolsOutsideATaskInTheChosenLanguage) {
  test::TempDir projeto;
  Vars consolidation = mission_task(projeto.path(), 7, 3);
  // The mission stays known without the task variable, which is what makes the caller the
  // consolidation rather than an outsider.
  consolidation.erase("MORVIK_TAREFA");
  // The spaces around "en" are deliberate: the language must be recognised in spite of them.
  Vars english_outside = {{"MORVIK_IDIOMA", " en "}};
  const auto call = [](int id, const std::string& params) {
    return "{\"id\":" + std::to_string(id) + ",\"method\":\"tools/call\",\"params\":" + params + "}\n";
  };
  // `text` is inserted as it is, so quotes within it must arrive already escaped for JSON.
  const auto answer = [](int id, const std::string& text, bool error) {
    return "{\"id\":" + std::to_string(id) + ",\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"" + text +
           "\",\"type\":\"text\"}]" + (error ? ",\"isError\":true" : "") + "}}\n";
  };
  const std::string write_x = R"({"name":"quadro_escrever","arguments":{"texto":"x"}})";
  const std::string write_empty = R"({"name":"quadro_escrever","arguments":{"texto":""}})";
  const std::string write_none = R"({"name":"quadro_escrever"})";

  // Call 4 shows that the unknown name wins over the missing identity, and tools/list that the
  // tools can be listed without one.
  auto result = serve(call(1, R"({"name":"quadro_ler"})") + call(2, write_x) + call(3, R"({"name":"recursos"})") +
                          call(4, R"({"name":"other"})") + "{\"id\":5,\"method\":\"tools/list\"}\n",
                      english_outside);
  std::string tools = golden("mcp_tools_list_en.jsonl");
  tools.replace(tools.find("\"id\":1"), 6, "\"id\":5");
  const std::string outside = "morvik quadro only works inside a Morvik mission task";
  EXPECT_EQ(result.out, answer(1, outside, true) + answer(2, outside, true) + answer(3, outside, true) +
                            answer(4, "unknown tool: other", true) + tools);

  // Both calls come from the consolidation, yet the first is refused for its missing argument:
  // that check runs before the one on the task.
  result = serve(call(1, write_none) + call(2, write_x), consolidation);
  EXPECT_EQ(result.out, answer(1, "o argumento \\\"texto\\\" é obrigatório e precisa ser um texto", true) +
                            answer(2, "a consolidação não tem linha no quadro", true));

  // The line has to exist beforehand, or its absence at the end would prove nothing about the
  // clearing.
  ASSERT_TRUE(gravar_linha_da_tarefa(projeto.path(), 7, 3, "old"));
  result = serve(call(1, write_empty), mission_task(projeto.path(), 7, 3));
  EXPECT_EQ(result.out, answer(1, "Linha apagada.", false));
  // Empty text removes the file instead of leaving an empty one behind.
  EXPECT_FALSE(std::filesystem::exists((pasta_da_missao(projeto.path(), 7) / nome_da_linha(3))));
}

// The redirection closes standard output for the executable alone. The shell keeps its own, so
// echo can still report the exit code through it.
TEST(McpServer, EndsWithCode1WhenItsOutputIsGone) {
  // A closed standard output: the first reply cannot be written.
  const auto result = test::run_process(
      {"/bin/sh", "-c", "'" + test::morvik_exe() + "' --zd-mcp >&-; echo $?"},
      {.stdin_text = "{\"id\":1,\"method\":\"ping\"}\n", .env = teste::environment_with({}), .cwd = {}});
  // The ping is valid, so the 1 comes from the failed write of its reply; the line feed is echo's.
  EXPECT_EQ(result.out, "1\n");
}

}  // namespace
}  // namespace morvik::coordenacao
