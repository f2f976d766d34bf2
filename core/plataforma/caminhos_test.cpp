/*
 * Checks the path text functions with tables of spellings and the results they must give, plus a
 * few bytes that are not UTF-8. No case needs its path to exist, since the functions under test
 * look only at the text.
 */
#include "core/plataforma/caminhos.hpp"

#include <gtest/gtest.h>

namespace morvik::plataforma {
namespace {

TEST(Caminhos, StripVerbatimPrefix) {
  // With "C:\" in front the shortened form has 303 characters, over the limit of 260, so the last
  // case must come back with its prefix.
  const std::string long_tail(300, 'a');
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {R"(\\?\C:\work)", R"(C:\work)"},
      {R"(\\?\UNC\server\share\x)", R"(\\server\share\x)"},
      {"/home/u/work", "/home/u/work"},
      {R"(\\?\C:\)" + long_tail, R"(\\?\C:\)" + long_tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(strip_verbatim_prefix(c.text), c.expected);
  }
}

TEST(Caminhos, PathToTextKeepsPathsThatAreNotUtf8) {
  // The byte 0xFF occurs in no valid UTF-8, so path_to_text returns early; in the lossy text it
  // becomes EF BF BD, the encoding of U+FFFD.
  const std::filesystem::path invalid("/tmp/\xff\\\\?\\x");
  EXPECT_EQ(path_to_text(invalid), invalid);
  EXPECT_EQ(lossy_path_text(std::filesystem::path("/tmp/a\xff")), "/tmp/a\xEF\xBF\xBD");
}

TEST(Caminhos, SamePathText) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"/work/", "/work", true}, {"/work//", "/work", true},     {"/", "/", true},
      {"/Work", "/work", false}, {"/work/a/..", "/work", false}, {"/work/a", "/work/b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(same_path_text(c.a, c.b), c.same);
  }
}

TEST(Caminhos, ProgramBaseName) {
  const struct {
    const char* program;
    const char* expected;
  } cases[] = {
      {"node", "node"},
      {"a/b.BAT", "b"},
      {R"(C:\Program Files\Git\cmd\Git.EXE)", "Git"},
      {".exe", ""},
      {"/usr/bin/python3.11", "python3.11"},
      {"tool.cmd.exe", "tool.cmd"},
      {"exe", "exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(program_base_name(c.program), c.expected);
  }
}

}  // namespace
}  // namespace morvik::plataforma
