/*
 * Checks how the Codex log reader decides which lines count as usage, and how its context survives
 * between reads. Two helpers write the two kinds of usage line, and the tests join them into small
 * logs and compare row keys. A key ends in the line's index in the file, so it tells exactly which
 * line was counted. The reader changes the context it is given but leaves `linhas` alone, so a
 * test that reads in several passes adds the count itself, as a real caller must.
 */
#include "core/usage/leitor_codex.hpp"

#include <gtest/gtest.h>

namespace morvik::usage {
namespace {

// Writes a token_count event with its line feed. Both arguments are raw JSON, and an empty total
// leaves the member out, which turns off the comparison with the previous total.
std::string token_count(std::string_view last, std::string_view total = "") {
  std::string info = R"({"last_token_usage":)" + std::string(last);
  if (!total.empty()) info += R"(,"total_token_usage":)" + std::string(total);
  return R"({"timestamp":"2025-01-01T00:00:00Z","type":"event_msg","payload":{"type":"token_count","info":)" + info +
         "}}}\n";
}

// The context starts empty, so the folder and model in the row can come from nowhere but the two
// lines before the event.
TEST(LerTokensCodex, TakesFolderAndModelFromEarlierLines) {
  const std::string text =
      R"({"type":"session_meta","payload":{"cwd":"A"}})"
      "\n"
      R"({"type":"turn_context","payload":{"cwd":"B","model":"M"}})"
      "\n" +
      token_count(R"({"input_tokens":100,"cached_input_tokens":40,"cache_write_input_tokens":5,"output_tokens":7})");
  ContextoCodex ctx;
  const LeituraCodex read = ler_tokens_codex(text, "/h/rollout-1.jsonl", ctx);
  EXPECT_EQ(read.linhas, 3u);
  ASSERT_EQ(read.registros.size(), 1u);
  // The event is the third line, hence index 2. Input is stored without its cached part, 100 - 40
  // = 60, and the cached 40 has a field of its own.
  const store::UsoTokenRow expected{
      "/h/rollout-1.jsonl:2", "codex", "codex", "M", "B", 1735689600000, 60, 7, 40, 5, std::nullopt};
  EXPECT_EQ(read.registros[0], expected);
  EXPECT_EQ(ctx.cwd, "B");
  EXPECT_EQ(ctx.modelo, "M");
}

TEST(LerTokensCodex, SkipsEventsThatRepeatTheLastTotal) {
  const std::string a = R"({"b":2,"a":1})";
  // Same value as `a` with other member order and spacing. It must count as a repeat, so totals
  // are compared as normalized text and not as they stand in the log.
  const std::string a_reordered = R"({"a":1, "b":2})";
  const std::string b = R"({"a":2})";
  ContextoCodex ctx;
  const std::string text = token_count("{}", a) + "not json\n" + token_count("{}", a_reordered) + token_count("{}", b) +
                           token_count("{}", a) + token_count("{}") + token_count("{}");
  const LeituraCodex read = ler_tokens_codex(text, "f", ctx);
  std::vector<std::string> keys;
  for (const auto& r : read.registros) keys.push_back(r.chave);
  EXPECT_EQ(keys, (std::vector<std::string>{"f:0", "f:3", "f:4", "f:5", "f:6"}));
  EXPECT_EQ(ctx.ultimo_total, R"({"a":1,"b":2})");

  // The last total survives into the next read.
  ctx.linhas += read.linhas;
  const LeituraCodex next = ler_tokens_codex(token_count("{}", a) + token_count("{}", b), "f", ctx);
  ASSERT_EQ(next.registros.size(), 1u);
  EXPECT_EQ(next.registros[0].chave, "f:8");
}

// Writes a usage record, stamped one second later than the events of token_count, so a row's time
// shows which of the two it came from.
std::string usage_record(std::string_view usage, std::string_view thread_total, std::string_view response = "resp_1") {
  return R"({"timestamp":"2025-01-01T00:00:01Z","type":"token_usage_record","payload":{"response_id":")" +
         std::string(response) + R"(","usage":)" + std::string(usage) + R"(,"thread_token_usage":)" +
         std::string(thread_total) + "}}\n";
}

// As Codex writes a turn of two responses: each response's record as it
// ends, the token_count event repeating it only once the tools ran, and none
// at all when the agent was closed before.
TEST(LerTokensCodex, CountsEachResponseRecordOnceWhetherOrNotItsEventFollows) {
  const std::string first = R"({"input_tokens":1550,"cached_input_tokens":500,"output_tokens":25,"total_tokens":1575})";
  const std::string second =
      R"({"input_tokens":1660,"cached_input_tokens":600,"output_tokens":26,"total_tokens":1686})";
  const std::string after_first = first;
  const std::string after_second =
      R"({"input_tokens":3210,"cached_input_tokens":1100,"output_tokens":51,"total_tokens":3261})";
  // Both records carry the default response id, so the pairing here rests on the order of the
  // lines and not on the id.
  const std::string whole = usage_record(first, after_first) + token_count(first, after_first) +
                            usage_record(second, after_second) + token_count(second, after_second);
  // The second record arrives while the first still waits for its event. It takes over the waiting
  // place, and both responses count.
  const std::string cut_before_events = usage_record(first, after_first) + usage_record(second, after_second);
  for (const std::string& text : {whole, cut_before_events}) {
    ContextoCodex ctx;
    ctx.modelo = "M";
    const LeituraCodex read = ler_tokens_codex(text, "f", ctx);
    ASSERT_EQ(read.registros.size(), 2u) << text;
    // The time ends in 01 seconds, the record's own, and input is 1550 - 500 = 1050.
    EXPECT_EQ(read.registros[0],
              (store::UsoTokenRow{"f:0", "codex", "codex", "M", "", 1735689601000, 1050, 25, 500, 0, std::nullopt}));
    EXPECT_EQ(read.registros[1].chave, text == whole ? "f:2" : "f:1");
    EXPECT_EQ(read.registros[1].entrada, 1060);
    EXPECT_EQ(read.registros[1].cache_lido, 600);
  }

  // An older Codex writes no records: each event counts, also when a newer
  // one resumes the session and records its responses.
  ContextoCodex ctx;
  const LeituraCodex read = ler_tokens_codex(
      token_count(first, after_first) + usage_record(second, after_second) + token_count(second, after_second), "f",
      ctx);
  ASSERT_EQ(read.registros.size(), 2u);
  EXPECT_EQ(read.registros[0].chave, "f:0");
  EXPECT_EQ(read.registros[1].chave, "f:1");
  EXPECT_EQ(read.registros[1].saida, 26);
}

// A newer Codex may write the record and the event that repeats it in shapes
// of their own (fields added, counts and totals reckoned another way): what
// pairs them is the response, the event coming before the next response's
// record, so the event still adds nothing.
TEST(LerTokensCodex, AnEventRepeatingARecordInAnotherShapeCountsNothing) {
  const std::string usage = R"({"input_tokens":1550,"cached_input_tokens":500,"output_tokens":25,"total_tokens":1575})";
  const std::string record_total = usage;
  const std::string event_usage =
      R"({"input_tokens":1550,"cached_input_tokens":500,"output_tokens":25,"reasoning_output_tokens":0,"total_tokens":1575})";
  // The extra member makes this total differ from the record's as text, so comparing totals would
  // not catch the repeat. What stops a second row is the response noted as pending when the record
  // was read.
  const std::string event_total =
      R"({"input_tokens":1550,"cached_input_tokens":500,"output_tokens":25,"reasoning_output_tokens":0,"total_tokens":1575})";
  const std::string second = R"({"input_tokens":1660,"cached_input_tokens":600,"output_tokens":26})";
  const std::string second_total = R"({"input_tokens":3210,"cached_input_tokens":1100,"output_tokens":51})";
  const std::string record = usage_record(usage, record_total);
  const std::string event = token_count(event_usage, event_total);
  const struct {
    const char* name;
    std::vector<std::string> passes;  // each read in a pass of its own
    std::vector<std::string> keys;
  } cases[] = {
      {"record then event", {record + event}, {"f:0"}},
      {"the event reckons the response's counts otherwise",
       {record + token_count(R"({"input_tokens":1575,"cached_input_tokens":500,"output_tokens":25})", event_total)},
       {"f:0"}},
      {"the event read in the next pass", {record, event}, {"f:0"}},
      {"a later response's event without its record",
       {record + event + token_count(second, second_total)},
       {"f:0", "f:2"}},
      {"two responses, each recorded and repeated",
       {record + event + usage_record(second, second_total, "resp_2") + token_count(second, second_total)},
       {"f:0", "f:2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContextoCodex ctx;
    std::vector<std::string> keys;
    for (const auto& pass : c.passes) {
      // The context goes through its stored text before each pass, the first included. When record
      // and event fall in different passes, a pending response lost in storage would make the
      // event count again.
      const std::string stored = escrever_contexto_codex(ctx);
      auto read_back = ler_contexto_codex(stored);
      ASSERT_TRUE(read_back) << stored;
      ctx = *read_back;
      const LeituraCodex read = ler_tokens_codex(pass, "f", ctx);
      for (const auto& r : read.registros) keys.push_back(r.chave);
      // Done after the read, because the reader takes `linhas` as the index of the first line it
      // is given.
      ctx.linhas += read.linhas;
    }
    EXPECT_EQ(keys, c.keys);
  }
}

TEST(LerTokensCodex, CountsEveryLineAndAllowsNegativeInput) {
  ContextoCodex ctx;
  ctx.linhas = 5;
  // The indexes run from 5 to 9: an empty line, a blank one, the event at 7, an event of another
  // type and a line whose type is not text. The four that give no row still take an index, or
  // later keys would shift.
  const std::string text = "\n   \n" + token_count(R"({"input_tokens":10,"cached_input_tokens":25})") +
                           R"({"type":"event_msg","payload":{"type":"other"}})"
                           "\n"
                           R"({"type":7})"
                           "\n";
  const LeituraCodex read = ler_tokens_codex(text, "f", ctx);
  EXPECT_EQ(read.linhas, 5u);
  ASSERT_EQ(read.registros.size(), 1u);
  EXPECT_EQ(read.registros[0].chave, "f:7");
  // 10 - 25 = -15 is kept as it is and not raised to 0.
  EXPECT_EQ(read.registros[0].entrada, -15);
  EXPECT_EQ(read.registros[0].cwd, "");
  EXPECT_EQ(read.registros[0].modelo, "");
}

TEST(ContextoCodex, StoredFormIsCompactAndReadsBack) {
  const ContextoCodex ctx{5, "C:\\p \"x\"", "gpt", std::string(R"({"a":1})"), std::nullopt};
  const std::string text = escrever_contexto_codex(ctx);
  // The last total is stored as a text that happens to hold JSON, hence its escaped quotes, and
  // not as a nested object. An absent value is written as null instead of being left out.
  EXPECT_EQ(text,
            R"({"linhas":5,"cwd":"C:\\p \"x\"","modelo":"gpt","ultimo_total":"{\"a\":1}","resposta_pendente":null})");
  EXPECT_EQ(ler_contexto_codex(text + " \n"), ctx);
  EXPECT_EQ(escrever_contexto_codex(ContextoCodex{}),
            R"({"linhas":0,"cwd":"","modelo":"","ultimo_total":null,"resposta_pendente":null})");
  // As an earlier release stored it.
  EXPECT_EQ(ler_contexto_codex(R"({"linhas":5,"cwd":"C:\\p \"x\"","modelo":"gpt","ultimo_total":"{\"a\":1}"})"), ctx);
  // An id in the last member must come back unchanged. The contexts above leave it unset, so they
  // could not show its loss.
  ContextoCodex pending = ctx;
  pending.resposta_pendente = "resp_1";
  EXPECT_EQ(ler_contexto_codex(escrever_contexto_codex(pending)), pending);
  // The array of the members in order, with or without the last.
  EXPECT_EQ(ler_contexto_codex(R"([5,"a","b",null])"), (ContextoCodex{5, "a", "b", std::nullopt, std::nullopt}));
  EXPECT_EQ(ler_contexto_codex(R"([5,"a","b","{}","resp_1"])"), (ContextoCodex{5, "a", "b", "{}", "resp_1"}));
  // White space after the value was accepted above, but other text is refused.
  EXPECT_FALSE(ler_contexto_codex(text + "x"));
  // An array needs at least its first four members; here the model and the last total are missing.
  EXPECT_FALSE(ler_contexto_codex(R"([5,"a"])"));
  // The line count is unsigned, so -1 is an error and does not wrap to a huge index.
  EXPECT_FALSE(ler_contexto_codex(R"({"linhas":-1,"cwd":"","modelo":""})"));
}

}  // namespace
}  // namespace morvik::usage
