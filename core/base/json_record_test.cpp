/*
 * Checks how records, enumerations and scalars are read from JSON and written back. The Record and
 * Enum specialisations describe test types to the library, and tables of cases are then read
 * through outcome, which parses raw text, or value_outcome, which starts from an already parsed
 * nlohmann value. Both fold a result into one string, either the error text or "ok " plus the
 * value written out again, so a single comparison in check_all covers reading, defaults and
 * writing. Text errors end in a line and column; value errors carry no position.
 */
#include "core/base/json_record.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "core/base/json.hpp"

namespace morvik::json {
namespace {

struct PausaUso {
  std::string provedor;
  std::string janela;
  // An integer in the input is accepted here and comes back as a floating number: 95 is written as
  // 95.0.
  double pct = 0;
  std::string origem;
  // When empty this is written as null, not dropped, because its entry in the field table lacks
  // left_out_when_empty.
  std::optional<std::int64_t> reinicia_em;
  std::optional<AgentKind> sugestao;
};

struct TipoTarefa {
  std::string nome;
  std::string descricao;
  // The initialiser is no fallback for JSON input: the field is listed as required, so
  // {"nome":"b"} fails with a missing agente.
  AgentKind agente = AgentKind::claude;
  std::optional<std::string> modelo;
  std::optional<Esforco> esforco;
};

struct TaskDados {
  std::optional<std::int32_t> aceite_codigo;
  std::vector<std::string> ajustes;
  std::uint32_t ajustes_automaticos = 0;
  std::optional<std::string> tipo;
  std::optional<Esforco> esforco;
  std::int64_t estado_desde = 0;
};

enum class MissionState { planejando, consolidando, consolidada };

}  // namespace
}  // namespace morvik::json

using morvik::json::MissionState;
using morvik::json::PausaUso;
using morvik::json::TaskDados;
using morvik::json::TipoTarefa;

// The specialisations stand at global scope, outside the unnamed namespace that holds the types,
// so the using declarations above are what let the short type names be found here.
template <>
struct morvik::json::Record<PausaUso> {
  // This text shows up in messages such as "expected struct PausaUso", so changing it breaks the
  // expected strings below.
  static constexpr std::string_view name = "PausaUso";
  // Order matters in three ways: it is the order of output, the position of each element in the
  // array form, and the order in which missing fields are looked for. An object with just provedor
  // and pct lacks both janela and origem, and janela is reported because it comes first.
  static constexpr auto fields = std::tuple{
      required("provedor", &PausaUso::provedor),
      required("janela", &PausaUso::janela),
      required("pct", &PausaUso::pct),
      required("origem", &PausaUso::origem),
      optional("reinicia_em", &PausaUso::reinicia_em),
      optional("sugestao", &PausaUso::sugestao),
  };
};

template <>
struct morvik::json::Record<TipoTarefa> {
  static constexpr std::string_view name = "TipoTarefa";
  // Two kinds of default meet here. An absent descricao becomes an empty string and is still
  // written as "descricao":"", while an empty modelo or esforco vanishes from the output.
  static constexpr auto fields = std::tuple{
      required("nome", &TipoTarefa::nome),
      defaulted("descricao", &TipoTarefa::descricao),
      required("agente", &TipoTarefa::agente),
      defaulted("modelo", &TipoTarefa::modelo).left_out_when_empty(),
      defaulted("esforco", &TipoTarefa::esforco).left_out_when_empty(),
  };
};

template <>
struct morvik::json::Record<TaskDados> {
  static constexpr std::string_view name = "TaskDados";
  // Every field has a default and is left out when empty, so a default record is written as {}.
  // Zero counts as empty for the numbers, as an empty list does for ajustes.
  static constexpr auto fields = std::tuple{
      defaulted("aceite_codigo", &TaskDados::aceite_codigo).left_out_when_empty(),
      defaulted("ajustes", &TaskDados::ajustes).left_out_when_empty(),
      defaulted("ajustes_automaticos", &TaskDados::ajustes_automaticos).left_out_when_empty(),
      defaulted("tipo", &TaskDados::tipo).left_out_when_empty(),
      defaulted("esforco", &TaskDados::esforco).left_out_when_empty(),
      defaulted("estado_desde", &TaskDados::estado_desde).left_out_when_empty(),
  };
};

template <>
struct morvik::json::Enum<MissionState> {
  static constexpr std::string_view name = "MissionState";
  // Four names map to three enumerators, because consolidando has two spellings. Either one is
  // accepted on input, while output uses "consolidando", the earlier entry, so swapping the two
  // rows could change what is written.
  static constexpr std::array<EnumName<MissionState>, 4> names{{
      {"planejando", MissionState::planejando},
      {"consolidando", MissionState::consolidando},
      {"integrando", MissionState::consolidando},
      {"consolidada", MissionState::consolidada},
  }};
};

namespace morvik::json {
namespace {

// The value is written out again instead of being compared field by field, so T needs no equality
// operator and the expected string also pins field order, omitted fields and number format.
template <class T>
std::string outcome(std::string_view text) {
  auto read = from_text<T>(text);
  if (!read) return read.error().texto;
  return "ok " + to_text(*read);
}

template <class T>
std::string value_outcome(std::string_view parsed) {
  // The parse call throws on malformed JSON, so inputs for this path must be well formed; syntax
  // errors belong in the tables run through outcome.
  auto read = from_value<T>(nlohmann::json::parse(parsed));
  if (!read) return read.error().texto;
  return "ok " + to_text(*read);
}

// Input and expected text are C strings, so a NUL character inside an input would cut it short
// when it is turned into a string_view.
struct Case {
  const char* name;
  const char* input;
  const char* outcome;
};

// Taking the table by reference lets N be deduced, so rows can be added without keeping a count.
// The reader is a plain function pointer, which either outcome or value_outcome fits once its type
// is given.
template <std::size_t N>
void check_all(const Case (&cases)[N], std::string (*read)(std::string_view)) {
  for (const auto& c : cases) {
    // Adds the row's name to a failure message, since all rows fail at the same source line.
    SCOPED_TRACE(c.name);
    // EXPECT_EQ rather than ASSERT_EQ lets the remaining rows run after a mismatch.
    EXPECT_EQ(read(c.input), c.outcome) << c.input;
  }
}

TEST(JsonRecordText, ObjectForm) {
  // Columns count from 1 and show how far reading had got. A missing field is known only at the
  // closing brace, column 24 for {"provedor":"a","pct":1}, while a repeated key is refused at the
  // end of the second key, column 26, before its value is read. Unknown keys are skipped, yet
  // their values must still be valid JSON.
  const Case cases[] = {
      {"members in any order, integer pct, unknown keys skipped",
       R"({"origem":"o","x":{"y":[1,{"z":null}]},"pct":95,"janela":"5h","provedor":"claude"})",
       R"(ok {"provedor":"claude","janela":"5h","pct":95.0,"origem":"o","reinicia_em":null,"sugestao":null})"},
      {"optional fields given",
       R"({"provedor":"c","janela":"5h","pct":1.5,"origem":"o","reinicia_em":-3,"sugestao":{"codex":null}})",
       R"(ok {"provedor":"c","janela":"5h","pct":1.5,"origem":"o","reinicia_em":-3,"sugestao":"codex"})"},
      {"first missing required field, at the closing brace", R"({"provedor":"a","pct":1})",
       "missing field `janela` at line 1 column 24"},
      {"key differing in case is unknown", R"({"Provedor":"a","janela":"j","pct":1,"origem":"o"})",
       "missing field `provedor` at line 1 column 50"},
      {"key twice, even with equal values", R"({"provedor":"a","provedor":"a"})",
       "duplicate field `provedor` at line 1 column 26"},
      {"required field given null", R"({"provedor":null})",
       "invalid type: null, expected a string at line 1 column 16"},
      {"text where a number goes", R"({"pct":"95"})", "invalid type: string \"95\", expected f64 at line 1 column 11"},
      {"unknown key with malformed value", R"({"x":[1,}]})", "expected value at line 1 column 9"},
      {"trailing characters after the record",
       "{\"provedor\":\"a\",\"janela\":\"j\",\"pct\":1,\"origem\":\"o\"}\n \t x",
       "trailing characters at line 2 column 4"},
      {"whitespace after the record", "{\"provedor\":\"a\",\"janela\":\"j\",\"pct\":1,\"origem\":\"o\"} \r\n",
       R"(ok {"provedor":"a","janela":"j","pct":1.0,"origem":"o","reinicia_em":null,"sugestao":null})"},
      {"neither object nor array", "null", "invalid type: null, expected struct PausaUso at line 1 column 4"},
      {"a string", "\"x\\ty\"", "invalid type: string \"x\\ty\", expected struct PausaUso at line 1 column 6"},
      {"nothing", "  ", "EOF while parsing a value at line 1 column 2"},
      {"reinicia_em beyond i64", R"({"reinicia_em":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 34"},
      {"bad agent name", R"({"sugestao":"Claude"})",
       "unknown variant `Claude`, expected one of `claude`, `codex`, `antigravity`, `opencode` at line 1 column 20"},
      {"null spelled wrong", R"({"sugestao":nul})", "expected ident at line 1 column 16"},
  };
  check_all(cases, outcome<PausaUso>);
}

TEST(JsonRecordText, ArrayForm) {
  // Elements are matched by position, so optional fields, which an object may omit, must be
  // present here, if only as null. After the sixth element a closing bracket is expected: a
  // further value gives "trailing characters", a lone comma "trailing comma".
  const Case cases[] = {
      {"all six", R"(["c","5h",80,"o",null,"opencode"])",
       R"(ok {"provedor":"c","janela":"5h","pct":80.0,"origem":"o","reinicia_em":null,"sugestao":"opencode"})"},
      {"one short: optional elements must be there", R"(["c","5h",80,"o",null])",
       "invalid length 5, expected struct PausaUso with 6 elements at line 1 column 22"},
      {"empty", "[ ]", "invalid length 0, expected struct PausaUso with 6 elements at line 1 column 3"},
      {"one too many", R"(["c","5h",80,"o",null,null, 7])", "trailing characters at line 1 column 29"},
      {"comma before the closing bracket", R"(["c","5h",80,"o",null,null,])", "trailing comma at line 1 column 28"},
  };
  check_all(cases, outcome<PausaUso>);

  // The length in these errors is the zero-based position of the first element that could not be
  // filled, not the number given. ["Básica"] supplies nome, descricao falls back to its default,
  // and agente at position 2 fails, hence "invalid length 2". Its column is 11 because columns
  // count bytes and á takes two in UTF-8.
  const Case tipos[] = {
      {"three elements", R"(["Básica","","codex"])", R"(ok {"nome":"Básica","descricao":"","agente":"codex"})"},
      {"five elements", R"(["n","d","claude","m","low"])",
       R"(ok {"nome":"n","descricao":"d","agente":"claude","modelo":"m","esforco":"low"})"},
      {"one element: position of the missing agente", R"(["Básica"])",
       "invalid length 2, expected struct TipoTarefa with 5 elements at line 1 column 11"},
      {"two elements", R"(["a","b"])",
       "invalid length 2, expected struct TipoTarefa with 5 elements at line 1 column 9"},
      {"empty", "[]", "invalid length 0, expected struct TipoTarefa with 5 elements at line 1 column 2"},
      {"six elements", R"(["n","d","claude","m","low",1])", "trailing characters at line 1 column 29"},
  };
  check_all(tipos, outcome<TipoTarefa>);
}

TEST(JsonRecordText, DefaultedRecords) {
  // A default covers absence, not null: null is refused for ajustes_automaticos but accepted for
  // tipo, whose type is optional. Integers must be written without a fraction, so even 1.0 fails,
  // and values just outside the type, such as 4294967296 for u32, are refused instead of wrapping.
  const Case cases[] = {
      {"empty object", "{}", "ok {}"},
      {"empty array", "[]", "ok {}"},
      {"some elements", R"([7,["a"]])", R"(ok {"aceite_codigo":7,"ajustes":["a"]})"},
      {"null record", "null", "invalid type: null, expected struct TaskDados at line 1 column 4"},
      {"null for a non-optional default", R"({"ajustes_automaticos":null})",
       "invalid type: null, expected u32 at line 1 column 27"},
      {"null for an optional default", R"({"tipo":null})", "ok {}"},
      {"enum name in another case", R"({"esforco":"Medium"})",
       "unknown variant `Medium`, expected one of `low`, `medium`, `high` at line 1 column 19"},
      {"fraction for an integer", R"({"estado_desde":1.5})",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 19"},
      {"whole float for an integer", R"({"ajustes_automaticos":1.0})",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 26"},
      {"u32 overflow", R"({"ajustes_automaticos":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 33"},
      {"i32 underflow", R"({"aceite_codigo":-2147483649})",
       "invalid value: integer `-2147483649`, expected i32 at line 1 column 28"},
      {"list element not a string", R"({"ajustes":["a",2]})",
       "invalid type: integer `2`, expected a string at line 1 column 17"},
      {"list not an array", R"({"ajustes":"a"})",
       "invalid type: string \"a\", expected a sequence at line 1 column 14"},
      {"list given as an object", R"({"ajustes":{}})", "invalid type: map, expected a sequence at line 1 column 11"},
      {"too many elements", "[null,[],0,null,null,0,1]", "trailing characters at line 1 column 24"},
  };
  check_all(cases, outcome<TaskDados>);
}

TEST(JsonRecordText, EnumerationForms) {
  // An enumerator may be a plain string or an object whose single key is the name and whose value
  // is null. Both forms are written back as the string. A second member is refused at column 14,
  // the end of the first null, since a closing brace has to follow there.
  const Case cases[] = {
      {"name", R"("claude")", R"(ok "claude")"},
      {"single member set to null", R"( { "claude" : null } )", R"(ok "claude")"},
      {"wrong case", R"("Claude")",
       "unknown variant `Claude`, expected one of `claude`, `codex`, `antigravity`, `opencode` at line 1 column 8"},
      {"empty object", "{}", "expected value at line 1 column 2"},
      {"two members", R"({"claude":null,"codex":null})", "expected value at line 1 column 14"},
      {"member not null", R"({"claude":1})", "invalid type: integer `1`, expected unit at line 1 column 11"},
      {"number", "2", "expected value at line 1 column 1"},
      {"null", "null", "expected value at line 1 column 1"},
      {"key not a string", "{1:null}", "key must be a string at line 1 column 2"},
      {"no colon", R"({"claude" null})", "expected `:` at line 1 column 11"},
      {"ends inside", R"({"claude":null)", "EOF while parsing an object at line 1 column 14"},
      {"ends after brace", "{", "EOF while parsing an object at line 1 column 1"},
      {"nothing", "", "EOF while parsing a value at line 1 column 0"},
  };
  check_all(cases, outcome<AgentKind>);

  // The second spelling is read but not preserved: it comes back as "consolidando".
  EXPECT_EQ(outcome<MissionState>(R"("integrando")"), R"(ok "consolidando")");
  // The list of accepted names follows the table row by row and so includes the second spelling.
  EXPECT_EQ(outcome<MissionState>(R"("Integrando")"),
            "unknown variant `Integrando`, expected one of `planejando`, `consolidando`, `integrando`, "
            "`consolidada` at line 1 column 12");
}

TEST(JsonRecordText, NestedRecordsAndTheDepthLimit) {
  // The column counts from the start of the whole text, not of the inner record: 43 is the closing
  // brace of the second element.
  EXPECT_EQ(outcome<std::vector<TipoTarefa>>(R"([{"nome":"a","agente":"codex"},{"nome":"b"}])"),
            "missing field `agente` at line 1 column 43");
  // Column 0 arises because the type is refused on seeing the brace, before it is consumed. A
  // scalar such as null is read first, so its error points at its last character.
  EXPECT_EQ(outcome<std::vector<TipoTarefa>>(R"({"nome":"a"})"),
            "invalid type: map, expected a sequence at line 1 column 0");
  // The record's own brace counts: 126 arrays inside it still read.
  const std::string ok = "{\"x\":" + std::string(126, '[') + std::string(126, ']') + "}";
  EXPECT_EQ(outcome<TaskDados>(ok), "ok {}");
  const std::string deep = "[" + std::string(127, '[') + std::string(127, ']') + "]";
  // The outer bracket and 127 inner ones open 128 levels, and the error falls on the 128th. The
  // element type is nlohmann::json so that the inner arrays are read as values, not skipped.
  EXPECT_EQ(outcome<std::vector<nlohmann::json>>(deep), "recursion limit exceeded at line 1 column 128");
  // Values under unknown keys are skipped whatever their depth.
  const std::string huge = "{\"x\":" + std::string(1 << 20, '[') + std::string(1 << 20, ']') + ",\"tipo\":\"t\"}";
  // The skipped value is 1,048,576 arrays deep, where one recursive call per level could exhaust
  // the stack. Reading tipo afterwards shows that the skip stops at the right place.
  EXPECT_EQ(outcome<TaskDados>(huge), R"(ok {"tipo":"t"})");
}

TEST(JsonRecordValue, ObjectAndArrayForms) {
  // Here nlohmann has already sorted the object's keys, so members are visited alphabetically:
  // with both pct and janela wrong, janela is reported although pct was written first. Missing
  // fields still follow the order of the field table, which is why provedor is named.
  const Case cases[] = {
      {"object", R"({"provedor":"c","janela":"5h","pct":95,"origem":"o","x":[1]})",
       R"(ok {"provedor":"c","janela":"5h","pct":95.0,"origem":"o","reinicia_em":null,"sugestao":null})"},
      {"first wrong member in key order", R"({"pct":"x","janela":5})", "invalid type: integer `5`, expected a string"},
      {"missing field in declaration order", R"({"origem":"o","pct":1})", "missing field `provedor`"},
      {"pct as text", R"({"provedor":"c","janela":"5h","pct":"95","origem":"o"})",
       "invalid type: string \"95\", expected f64"},
      {"short array", R"(["c","5h",80,"o",null])", "invalid length 5, expected struct PausaUso with 6 elements"},
      {"long array", R"(["c","5h",80,"o",null,null,7])", "invalid length 7, expected fewer elements in array"},
      {"not a record", "true", "invalid type: boolean `true`, expected struct PausaUso"},
      {"agent object with two members",
       R"({"provedor":"c","janela":"5h","pct":1,"origem":"o","sugestao":{"claude":null,"codex":null}})",
       "invalid value: map, expected map with a single key"},
  };
  check_all(cases, value_outcome<PausaUso>);
}

// A float field keeps what fits and refuses what would become infinity, so
// every value read can be written back and read again.
TEST(JsonRecord, FloatFieldsRefuseNumbersBeyondTheirRange) {
  // The bound is the rounding point, not the largest float. 3.40282356e38 exceeds that float
  // slightly but rounds down to it; 3.4028235677973366e38 lies halfway to the next power of two
  // and would round to infinity, so it is refused. Numbers too small for a float become 0.0
  // without an error.
  const Case text[] = {
      {"largest float as written", "3.4028235e38", "ok 3.4028235e+38"},
      {"just below the rounding point", "3.40282356e38", "ok 3.4028235e+38"},
      {"negative largest", "-3.4028235e38", "ok -3.4028235e+38"},
      {"too small to keep", "1e-50", "ok 0.0"},
      {"integer", "7", "ok 7.0"},
      {"beyond the range", "0.54e56", "invalid value: floating point `5.4e+55`, expected f32 at line 1 column 7"},
      {"rounding point itself", "3.4028235677973366e38",
       "invalid value: floating point `3.4028235677973366e+38`, expected f32 at line 1 column 21"},
      {"negative beyond", "-1e39", "invalid value: floating point `-1e+39`, expected f32 at line 1 column 5"},
      {"huge integer", "1000000000000000000000000000000000000000",
       "invalid value: floating point `1e+39`, expected f32 at line 1 column 40"},
      {"not a number", "\"1\"", "invalid type: string \"1\", expected f32 at line 1 column 3"},
  };
  check_all(text, outcome<float>);
  // nlohmann holds these numbers as double, where 0.54e56 fits easily, so the refusal comes from
  // narrowing to float.
  const Case values[] = {
      {"largest float", "3.4028235e38", "ok 3.4028235e+38"},
      {"beyond the range", "0.54e56", "invalid value: floating point `5.4e+55`, expected f32"},
  };
  check_all(values, value_outcome<float>);
}

using Flags = std::map<std::string, bool>;

TEST(JsonRecordValue, EnumerationsAndScalars) {
  // The same forms are accepted as in text, but the messages differ: an empty object and one with
  // two members share one error, and a number or null is named by its type instead of giving
  // "expected value".
  const Case agents[] = {
      {"name", R"("claude")", R"(ok "claude")"},
      {"single member null", R"({"claude":null})", R"(ok "claude")"},
      {"wrong case", R"("Claude")",
       "unknown variant `Claude`, expected one of `claude`, `codex`, `antigravity`, `opencode`"},
      {"empty object", "{}", "invalid value: map, expected map with a single key"},
      {"two members", R"({"claude":null,"codex":null})", "invalid value: map, expected map with a single key"},
      {"member not null", R"({"claude":1})", "invalid type: integer `1`, expected unit"},
      {"number", "2", "invalid type: integer `2`, expected string or map"},
      {"null", "null", "invalid type: null, expected string or map"},
  };
  check_all(agents, value_outcome<AgentKind>);

  // An empty optional that stands alone is written as null, having no field that could be left
  // out.
  EXPECT_EQ(value_outcome<std::optional<Esforco>>("null"), "ok null");
  EXPECT_EQ(value_outcome<Esforco>(R"("x")"), "unknown variant `x`, expected one of `low`, `medium`, `high`");
  // 65535 is the largest value that fits. Out-of-range integers, negative ones included, give
  // "invalid value", whereas a number with a fraction part or a string gives "invalid type", even
  // when it spells 80.
  EXPECT_EQ(value_outcome<std::uint16_t>("70000"), "invalid value: integer `70000`, expected u16");
  EXPECT_EQ(value_outcome<std::uint16_t>("-1"), "invalid value: integer `-1`, expected u16");
  EXPECT_EQ(value_outcome<std::uint16_t>("80.0"), "invalid type: floating point `80.0`, expected u16");
  EXPECT_EQ(value_outcome<std::uint16_t>(R"("80")"), "invalid type: string \"80\", expected u16");
  // The output is sorted because std::map orders its keys; the input order is lost.
  EXPECT_EQ(value_outcome<Flags>(R"({"b":true,"a":false})"), R"(ok {"a":false,"b":true})");
  // An empty array is not taken for an empty map.
  EXPECT_EQ(value_outcome<Flags>("[]"), "invalid type: sequence, expected a map");
  // Numbers do not convert to bool, so 0 is not read as false.
  EXPECT_EQ(value_outcome<bool>("0"), "invalid type: integer `0`, expected a boolean");
}

}  // namespace
}  // namespace morvik::json
