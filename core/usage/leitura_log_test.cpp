#include "core/usage/leitura_log.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/usage/ingestao_fixture.hpp"
#include "core/usage/leitor_inteiro_fixture.hpp"

namespace morvik::usage {
namespace {

std::vector<std::string> keys_of(std::string_view letters) {
  std::vector<std::string> keys;
  for (const char c : letters) keys.emplace_back(1, c);
  return keys;
}

// A Claude Code log whose lines bring the keys of each case in turn, each
// line with counts of its own, is read as an upsert of every line leaves the
// store: one record per key, with its last line's values, in the order the
// keys first came.
TEST(ReadLog, KeepsEachKeysLastValuesAtItsFirstPlace) {
  std::vector<std::string> many;
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 300; ++k) many.push_back("msg_" + std::to_string(round == 1 ? 299 - k : k));
  }
  const std::vector<std::vector<std::string>> cases = {
      {},
      keys_of("a"),
      keys_of("abc"),
      keys_of("aab"),
      keys_of("aba"),
      keys_of("abab"),
      keys_of("aabbaacc"),
      keys_of("abbbba"),
      keys_of("abcabcabc"),
      many,
  };
  morvik::test::TempDir dir;
  const auto file = dir / "s.jsonl";
  for (const std::vector<std::string>& keys : cases) {
    std::string text;
    std::string spelled;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      text += test::claude_line(keys[i], static_cast<std::int64_t>(i));
      spelled += keys[i];
    }
    SCOPED_TRACE(keys == many ? "many keys, met three times" : spelled);
    morvik::test::write_file(file, text);
    std::vector<store::UsoTokenRow> expected;
    for (store::UsoTokenRow& r : test::registros_pelo_documento(text)) {
      const auto stored = std::ranges::find(expected, r.chave, &store::UsoTokenRow::chave);
      if (stored == expected.end()) {
        expected.push_back(std::move(r));
      } else {
        *stored = std::move(r);
      }
    }
    const auto meta = read_metadata(file);
    ASSERT_TRUE(meta);
    const auto read = read_log({file, file.string(), Fonte::claude, std::nullopt, *meta});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->records, expected);
  }
}

}  // namespace
}  // namespace morvik::usage
