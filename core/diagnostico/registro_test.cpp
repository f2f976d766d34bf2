/*
 * Tests the process registry on real files in a temporary folder, comparing both the entries read
 * back and the exact bytes on disk. One group covers the file format and the texts it rejects,
 * another how adding, pruning and registering change the list. The entries are short literals in
 * member order: pid, start time, pane, then pid and start time of the application.
 */
#include "core/diagnostico/registro.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/temp_dir.hpp"

namespace morvik::diagnostico {
namespace {

const char* const kTwoEntries =
    "[\n"
    "  {\n"
    "    \"pid\": 42,\n"
    "    \"inicio\": \"2024-05-01T10:20:30.1234567-03:00\",\n"
    "    \"painel\": \"p\\\"1\",\n"
    "    \"app_pid\": 7,\n"
    "    \"app_inicio\": \"a\\u0001\"\n"
    "  },\n"
    "  {\n"
    "    \"pid\": 4294967295,\n"
    "    \"inicio\": \"x\",\n"
    "    \"painel\": \"p2\",\n"
    "    \"app_pid\": 7,\n"
    "    \"app_inicio\": \"a\"\n"
    "  }\n"
    "]";

TEST(Registro, RoundTripsByteExact) {
  test::TempDir dir;
  // The folder "data" does not exist yet, so the first add has to create it. The listing before it
  // shows that a missing file reads as empty.
  const auto file = dir / "data" / "processos.json";
  RegistroProcessos registro(file);
  EXPECT_TRUE(registro.registro_listar().empty());
  ASSERT_TRUE(registro.registro_adicionar({42, "2024-05-01T10:20:30.1234567-03:00", "p\"1", 7, "a\x01"}));
  ASSERT_TRUE(registro.registro_adicionar({4294967295u, "x", "p2", 7, "a"}));
  EXPECT_EQ(test::read_file(file), kTwoEntries);
  EXPECT_EQ(registro_texto(registro.registro_listar()), kTwoEntries);
  EXPECT_EQ(registro_texto({}), "[]");
}

// One bad entry is enough to reject a whole file. Among the texts are pids just outside the range,
// -1 and 4294967296, a null where a string belongs, a missing key, a byte order mark and text
// after the array.
TEST(Registro, BadFilesReadAsEmpty) {
  const std::string bad[] = {
      "",
      "null",
      "{}",
      "\xEF\xBB\xBF[]",
      "[] x",
      R"([{"pid":-1,"inicio":"a","painel":"p","app_pid":1,"app_inicio":"b"}])",
      R"([{"pid":4294967296,"inicio":"a","painel":"p","app_pid":1,"app_inicio":"b"}])",
      R"([{"pid":1,"inicio":"a","painel":null,"app_pid":1,"app_inicio":"b"}])",
      R"([{"pid":1,"inicio":"a","painel":"p","app_pid":1}])",
      "[\"\xFF\"]",
  };
  for (const auto& text : bad) {
    SCOPED_TRACE(text);
    test::TempDir dir;
    test::write_file(dir / "processos.json", text);
    RegistroProcessos registro(dir / "processos.json");
    EXPECT_TRUE(registro.registro_listar().empty());
    // With no pairs to keep, a prune removes whatever was loaded. Here nothing was loaded, so
    // nothing is removed and the file keeps its bytes.
    ASSERT_TRUE(registro.registro_podar({}));
    EXPECT_EQ(test::read_file(dir / "processos.json"), text) << "a prune of an unreadable file writes nothing";
  }
}

// The unknown member "x" is skipped, and the second entry gives its values by position, in the
// order of the field list.
TEST(Registro, ExtraMembersAndTheArrayFormAreRead) {
  test::TempDir dir;
  test::write_file(
      dir / "processos.json",
      R"([{"x":[1,{}],"pid":1,"inicio":"a","painel":"p","app_pid":2,"app_inicio":"b"},[3,"c","q",4,"d"]])");
  RegistroProcessos registro(dir / "processos.json");
  EXPECT_EQ(registro.registro_listar(), (std::vector<Entrada>{{1, "a", "p", 2, "b"}, {3, "c", "q", 4, "d"}}));
}

TEST(Registro, AddReplacesTheSamePidAndPruneKeepsExactPairs) {
  test::TempDir dir;
  RegistroProcessos registro(dir / "processos.json");
  ASSERT_TRUE(registro.registro_adicionar({1, "a", "p1", 9, "z"}));
  ASSERT_TRUE(registro.registro_adicionar({2, "b", "p2", 9, "z"}));
  // The same pid with another start time replaces the first entry and moves to the end, behind pid
  // 2.
  ASSERT_TRUE(registro.registro_adicionar({1, "c", "p3", 8, "y"}));
  EXPECT_EQ(registro.registro_listar(), (std::vector<Entrada>{{2, "b", "p2", 9, "z"}, {1, "c", "p3", 8, "y"}}));

  const auto before = test::read_file(dir / "processos.json");
  ASSERT_TRUE(registro.registro_podar({{1, "c"}, {2, "b"}}));
  EXPECT_EQ(test::read_file(dir / "processos.json"), before);
  // The trailing blank makes the start time differ, so pid 1 goes as well as the unnamed pid 2,
  // and an empty array is written.
  ASSERT_TRUE(registro.registro_podar({{1, "c "}}));
  EXPECT_TRUE(registro.registro_listar().empty());
  EXPECT_EQ(test::read_file(dir / "processos.json"), "[]");
}

TEST(Registro, RegisterPaneProcessRecordsTheChildAndThisRun) {
  test::TempDir dir;
  RegistroProcessos registro(dir / "processos.json");
  const auto own = static_cast<std::uint32_t>(getpid());
  const auto start_time = [](std::uint32_t pid) -> std::optional<std::string> {
    // Pid 555 plays a child whose start time cannot be read.
    if (pid == 555) return std::nullopt;
    return "t" + std::to_string(pid);
  };
  register_pane_process(
      registro, "p1", [](const std::string&) { return std::optional<std::uint32_t>(321); }, start_time);
  register_pane_process(
      registro, "p2", [](const std::string&) { return std::optional<std::uint32_t>(); }, start_time);
  register_pane_process(
      registro, "p3", [](const std::string&) { return std::optional<std::uint32_t>(555); }, start_time);
  // Only p1 is recorded: p2 has no child and the child of p3 has no start time.
  EXPECT_EQ(registro.registro_listar(), (std::vector<Entrada>{{321, "t321", "p1", own, "t" + std::to_string(own)}}));
}

}  // namespace
}  // namespace morvik::diagnostico
