/*
 * Pins the JSON forms of the mission records in both directions: what the readers accept, how
 * their failures are worded, and the exact text the writers give. Small records run through one
 * table helper that compares a whole record or the start of an error. The task list sent by the
 * plan editor has its own reader, which is checked against full error texts and against the array
 * form, where position alone decides the field. The writing tests compare complete strings, so a
 * renamed, moved or newly omitted key shows up as a difference.
 */
#include "desktop/missoes/dados/registros.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <string_view>
#include <vector>

#include "core/base/json.hpp"

namespace morvik::missoes {
namespace {

using maestro::MissionState;
using maestro::TaskState;

// A good read names the record it gives; a failed one the start of its text.
template <class T>
struct ReadCase {
  // Goes into the failure trace, because the table is walked in a loop and a line number alone
  // would not tell the cases apart.
  const char* name;
  const char* text;
  // Holds the record a good read must equal, or the text a failed read must begin with. Which of
  // the two it holds decides the branch check_reads takes.
  std::expected<T, std::string_view> expected;
};

// Builds the failing half of a case. The view does not copy its characters, so pass a literal or
// text that outlives the table.
std::unexpected<std::string_view> fails_with(std::string_view start) { return std::unexpected(start); }

// Reads each text as T and compares the outcome with the case. T needs operator== and a writer,
// since a mismatch prints the record that was read. A fatal assertion returns from this helper
// alone: the remaining cases of that table are skipped, but the test goes on to its next table.
template <class T>
void check_reads(const std::vector<ReadCase<T>>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = json::from_text<T>(c.text);
    if (c.expected) {
      // Fatal on purpose: the next line dereferences the record, which a failed read does not
      // have.
      ASSERT_TRUE(read.has_value()) << read.error().texto;
      EXPECT_TRUE(*read == *c.expected) << json::to_text(*read);
    } else {
      ASSERT_FALSE(read.has_value());
      // Compares just as many characters as the case gives, so "invalid value" checks the first 13
      // and leaves the rest of the message free. A message shorter than the expected start fails,
      // while an empty expected start would match any error.
      EXPECT_EQ(read.error().texto.substr(0, c.expected.error().size()), c.expected.error());
    }
  }
}

// The same mistake can be worded differently by record and by form, so the cases pair an object
// with an array, or an absent member with a null one. Keep such pairs together when adding a
// field: they show whether it has a default and whether null counts as absent.
TEST(MissionRecords, ReadersGiveTheirOwnTexts) {
  // Both empty forms give the default record, so no member is required. Null is accepted for
  // `tipo`, where it equals absence, but refused for the counter, which has a default yet is no
  // optional. The time out of range is 2^63, one more than a signed 64-bit integer can hold. A
  // repeated key is an error and not a case of the last one winning.
  check_reads<TaskDados>({
      {"empty object", "{}", TaskDados{}},
      {"empty array", "[]", TaskDados{}},
      {"null is no record", "null", fails_with("invalid type: null, expected struct TaskDados")},
      {"counter given null", R"({"ajustes_automaticos":null})", fails_with("invalid type: null, expected u32")},
      {"type given null", R"({"tipo":null})", TaskDados{}},
      {"effort with a capital", R"({"esforco":"Medium"})",
       fails_with("unknown variant `Medium`, expected one of `low`, `medium`, `high`")},
      {"time as a fraction", R"({"estado_desde":1.5})", fails_with("invalid type: floating point")},
      {"time out of range", R"({"estado_desde":9223372036854775808})", fails_with("invalid value: integer")},
      {"a key twice", R"({"aviso":"a","aviso":"b"})", fails_with("duplicate field `aviso`")},
  });
  // In an object the last two members may be left out, but the array form must have all six
  // elements: five fail even though the fifth is an explicit null. With `janela` and `origem` both
  // missing, the error names `janela`, the earlier one in the record.
  check_reads<maestro::PausaUso>({
      {"optional members absent", R"({"provedor":"claude","janela":"5h","pct":95,"origem":"oficial"})",
       maestro::PausaUso{.provedor = "claude", .janela = "5h", .pct = 95, .origem = "oficial"}},
      {"five-element array", R"(["claude","5h",95,"oficial",null])",
       fails_with("invalid length 5, expected struct PausaUso with 6 elements")},
      {"janela and origem missing", R"({"provedor":"claude","pct":9})", fails_with("missing field `janela`")},
      {"percentage as text", R"({"provedor":"c","janela":"5h","pct":"95","origem":"o"})",
       fails_with("invalid type: string")},
  });
  // Here the array form may stop early: `["db"]` reads like the object with the name alone, and
  // the count becomes 2. Only the name is required, so the two empty forms fail, each with its own
  // wording. A count of -1 is an integer outside the range and gives "invalid value", while 1.5 is
  // the wrong kind of number and gives "invalid type".
  check_reads<maestro::Recurso>({
      {"name alone", R"({"nome":"db"})", maestro::Recurso{.nome = "db", .simultaneas = 2}},
      {"name alone as an array", R"(["db"])", maestro::Recurso{.nome = "db", .simultaneas = 2}},
      {"empty object", "{}", fails_with("missing field `nome`")},
      {"empty array", "[]", fails_with("invalid length 0, expected struct Recurso with 3 elements")},
      {"negative count", R"({"nome":"db","simultaneas":-1})", fails_with("invalid value")},
      {"fractional count", R"({"nome":"db","simultaneas":1.5})", fails_with("invalid type")},
      {"description null", R"({"nome":"db","descricao":null})", fails_with("invalid type: null")},
  });
  // A missing delivery list reads as an empty one, but a null list is refused. The id 4294967296
  // is 2^32, one above the largest unsigned 32-bit number, and the failure of that single element
  // fails the whole record. The time has no default, so an array holding the text alone is too
  // short.
  check_reads<maestro::AvisoGeral>({
      {"without deliveries", R"({"texto":"t","em":5})", maestro::AvisoGeral{.texto = "t", .em = 5}},
      {"deliveries null", R"({"texto":"t","em":5,"entregue":null})",
       fails_with("invalid type: null, expected a sequence")},
      {"a task id out of range", R"({"texto":"t","em":5,"entregue":[4294967296]})", fails_with("invalid value")},
      {"text alone as an array", R"(["t"])",
       fails_with("invalid length 1, expected struct AvisoGeral with 3 elements")},
      {"text and time missing", "{}", fails_with("missing field `texto`")},
  });
  // Errors inside nested records come out with the inner message first, with no path in front of
  // it, so the expected starts look the same as for a record read alone. The three-element
  // integration array stands for branch, worktree and a null commit; the absent fourth element,
  // `base_ref`, stays empty instead of failing the read.
  check_reads<MissionDados>({
      {"empty object", "{}", MissionDados{}},
      {"resources null", R"({"recursos":null})", fails_with("invalid type: null, expected a sequence")},
      {"the old word for consolidated", R"({"anterior":"integrada"})",
       MissionDados{.anterior = MissionState::consolidada}},
      {"a stage nobody knows", R"({"conflito":{"etapa":"meio","arquivos":[]}})",
       fails_with("unknown variant `meio`, expected `integracao` or `final`")},
      {"cleanup lacking its final s", R"({"limpeza":{"removidos":[],"mantidos":[],"branche_apagados":[]}})",
       fails_with("missing field `branches_apagados`")},
      {"integration without base_ref in an array", R"({"integracao":["b","w",null]})",
       MissionDados{.integracao = estado::Integracao{.branch = "b", .worktree = "w"}}},
      {"consolidation boolean null", R"({"consolidacao":{"sem_agente":null}})", fails_with("invalid type: null")},
  });
}

// Stored missions may carry the earlier state words, so the reader maps them to the current
// states. Dropping a mapping would make such a record unreadable, since an unknown word fails the
// whole read.
TEST(MissionRecords, OldStateWordsReadAsTheirSuccessors) {
  EXPECT_EQ(json::from_text<MissionDados>(R"({"anterior":"integrada"})")->anterior, MissionState::consolidada);
  EXPECT_EQ(json::from_text<MissionDados>(R"({"anterior":"integrando"})")->anterior, MissionState::consolidando);
  // Matching is case-sensitive: the capital letter alone turns an accepted old word into an
  // unknown one.
  const auto refused = json::from_text<MissionDados>(R"({"anterior":"Integrada"})");
  ASSERT_FALSE(refused);
  // Two neighbouring pairs are searched for instead of the whole list. They pin the order at those
  // places and show that an old word is itself listed among the accepted ones.
  EXPECT_NE(refused.error().texto.find("`planejando`, `plano_pronto`"), std::string::npos);
  EXPECT_NE(refused.error().texto.find("`integrada`, `consolidacao_incompleta`"), std::string::npos);
}

// Two rules meet in the stored form: some empty members are written as null or `[]`, others are
// left out altogether. Changing a member from one group to the other changes the stored text even
// though it would read back the same.
TEST(MissionRecords, StoredFormsLeaveOutWhatIsEmpty) {
  // Seven optional members are written as null. The resource list, which the reader also knows, is
  // absent because it is empty.
  EXPECT_EQ(json::to_text(MissionDados{}),
            R"({"conflito":null,"erro":null,"anterior":null,"integracao":null,"merge_commit":null,)"
            R"("limpeza":null,"consolidacao":null})");
  // `ajustes` is written even when empty, unlike `anexos` and `recursos`, which disappear.
  EXPECT_EQ(json::to_text(TaskDados{}),
            R"({"base_tarefa":null,"aceite_resultado":null,"aceite_codigo":null,"ajustes":[],"aviso":null})");
  // Gives a value to the members that the empty record leaves out, so their keys must now appear.
  // `base_tarefa`, `ajustes` and `aviso` stay empty to show that null and `[]` still stand among
  // them in their places.
  TaskDados full{.anexos = {"a.png"},
                 .aceite_resultado = maestro::AceiteResultado::falhou,
                 .aceite_codigo = -2,
                 .ajustes_automaticos = 1,
                 .conflito_dependencias = true,
                 .tipo = "Média",
                 .esforco = Esforco::high,
                 .recursos = {"db"},
                 .estado_desde = 9};
  EXPECT_EQ(json::to_text(full),
            R"({"anexos":["a.png"],"base_tarefa":null,"aceite_resultado":"falhou","aceite_codigo":-2,"ajustes":[],)"
            R"("ajustes_automaticos":1,"aviso":null,"conflito_dependencias":true,"tipo":"Média","esforco":"high",)"
            R"("recursos":["db"],"estado_desde":9})");
  // Reading the written text back must give an equal record, which also covers the negative code
  // and the accented letter.
  EXPECT_EQ(json::from_text<TaskDados>(json::to_text(full)).value(), full);
}

// The errors are compared whole here, so extra words at the end of a message would fail too.
// Required members are reported one at a time in record order: `id`, then `titulo`, then `agente`.
TEST(MissionRecords, TaskViewsFromThePlanEditor) {
  // The long array has 35 elements, one more than the 34 that the record takes with its
  // confirmation flag. In the last case the first task is good, which shows that one bad element
  // refuses the whole list.
  const struct {
    const char* name;
    const char* text;
    const char* expected;
  } cases[] = {
      {"empty object", "[{}]", "missing field `id`"},
      {"id alone", R"([{"id":1}])", "missing field `titulo`"},
      {"id and title", R"([{"id":1,"titulo":"t"}])", "missing field `agente`"},
      {"description null", R"([{"id":1,"titulo":"t","agente":"claude","descricao":null}])",
       "invalid type: null, expected a string"},
      {"array of 35",
       "[[1,0,\"t\",\"\",\"claude\",[],[],null,\"aguardando\",null,null,null,null,null,[],false,"
       "null,null,null,[],0,null,null,false,false,null,null,null,null,[],null,null,null,false,1]]",
       "invalid length 35, expected fewer elements in array"},
      {"second element null", R"([{"id":1,"titulo":"t","agente":"claude"},null])",
       "invalid type: null, expected struct TaskView"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The text is parsed before the reader sees it, and nlohmann's parse throws on malformed JSON,
    // so the cases must be well-formed and wrong only in their content.
    const auto read = deserialize_task_view_vec(nlohmann::json::parse(c.text));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().texto, c.expected);
  }
  // What the editor may send without harm: an unknown key `x`, null for optional members, and a
  // nested record in array form with all six elements. No state is given, so the task takes the
  // default one.
  const auto read = deserialize_task_view_vec(nlohmann::json::parse(
      R"([{"id":2,"titulo":"t","agente":"codex","aceite":null,"anexos":null,"x":1,
           "pausa_uso":["claude","5h",90,"oficial",null,null]}])"));
  ASSERT_TRUE(read) << read.error().texto;
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*read)[0].estado, TaskState::aguardando);
  EXPECT_FALSE((*read)[0].anexos.has_value());
  // The JSON holds the integer 90; the percentage is a floating-point member and accepts it.
  EXPECT_EQ((*read)[0].pausa_uso->pct, 90.0);
}

// An array has no keys, so inserting a field in the middle of the record would shift every value
// after it. The flag therefore comes last and may be missing.
TEST(MissionRecords, TaskViewArraysReadInFieldOrderWithTheConfirmationFlagLast) {
  // The first 31 values, from `id` to `esperando_recurso`, without brackets. Each case adds the
  // note and its time, which makes 33, and the second adds the flag as the 34th.
  constexpr const char* kPlan =
      "1,0,\"t\",\"\",\"claude\",[],[],null,\"aguardando\",null,null,null,null,null,[],false,"
      "null,null,null,[],0,null,null,false,false,null,null,null,null,[],null";
  const struct {
    const char* name;
    std::string text;
    // False is expected where the array ends before the flag, so an absent flag is not an error.
    bool aguarda;
  } cases[] = {
      {"the 33 fields of the record", std::string("[[") + kPlan + ",\"n\",7]]", false},
      {"with the confirmation flag after them", std::string("[[") + kPlan + ",\"n\",7,true]]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = deserialize_task_view_vec(nlohmann::json::parse(c.text));
    ASSERT_TRUE(read) << read.error().texto;
    ASSERT_EQ(read->size(), 1u);
    // Two distinctive values at positions 32 and 33 show that no earlier value was skipped or read
    // twice.
    EXPECT_EQ((*read)[0].nota, "n");
    EXPECT_EQ((*read)[0].nota_em, 7);
    EXPECT_EQ((*read)[0].aguarda_confirmacao, c.aguarda);
  }
}

// Fixes key order and spelling of the whole message to the UI. A new field must be given a value
// here and added to the expected text at its place in the record.
TEST(MissionRecords, MissionViewWithEveryFieldIsWrittenExactly) {
  // Members are named in declaration order, as C++ requires of designated initializers. The exit
  // code is 0 to show that it is written as a number and not taken for an absent value.
  TaskView task{.id = 1,
                .ordem = 1,
                .titulo = "Tela",
                .descricao = "d",
                .agente = AgentKind::codex,
                .depende_de = {2},
                .area = {"web/"},
                .aceite = "npm test",
                .estado = TaskState::em_revisao,
                .branch = "zd-3-1-tela",
                .worktree = "/p/w",
                .painel = "tarefa-3-1",
                .resumo = "r",
                .motivo = "m",
                .commits = {"abc"},
                .vivo = true,
                .base_tarefa = "b",
                .aceite_resultado = maestro::AceiteResultado::passou,
                .aceite_codigo = 0,
                .ajustes = {"aj"},
                .ajustes_automaticos = 1,
                .aviso = "av",
                .pausa_uso = maestro::PausaUso{"claude", "5h", 95.5, "oficial", 10, AgentKind::codex},
                .uso_liberado = true,
                .conflito_dependencias = true,
                .anexos = std::vector<std::string>{"x.png"},
                .tipo = "Média",
                .modelo = "gpt",
                .esforco = Esforco::low,
                .recursos = {"db"},
                .esperando_recurso = "db",
                .nota = "n",
                .nota_em = 7,
                .aguarda_confirmacao = true};
  // The view is filled by hand and not built from a mission, so this tests the writer alone; `seq`
  // and the folders are free values. In the positional resource entry, the holder is mission 3,
  // task 1, since 5, and the queue has task 2 of the same mission, since 6.
  MissionView view{
      .seq = 4,
      .id = 3,
      .project_id = 2,
      .project_name = "proj",
      .pedido = "faça",
      .estado = MissionState::conflito_final,
      .agente_maestro = AgentKind::opencode,
      .painel_maestro = "maestro-3-u",
      .erro = "e",
      .aviso = "a",
      .tarefas = {task},
      .base_branch = "main",
      .integracao = estado::Integracao{"zd-3-integracao", "/p/i", "c1", "r1"},
      .conflito = ConflitoView{maestro::EtapaConflito::final, "/p", {"f.txt"}, 1, "missao-3-conflito"},
      .merge_commit = "mc",
      .limpeza = estado::Limpeza{{"/p/w"}, {{"/p/k", "mudanças não commitadas: k.txt", {"k.txt"}}}, {"zd-3-1-tela"}},
      .criada_em = 1700000000,
      .anexos = {"/p/x.png"},
      .aceite_final = "npm test",
      .consolidacao = maestro::Consolidacao{"res", "mot", 1, true, false, true},
      .painel_consolidacao = "consolidacao-3",
      .consolidacao_viva = true,
      .recursos = {{"db", "banco", 1, estado::UsoRecurso{3, 1, 5, "npm t"}, {{3, 2, 6}}}},
      .avisos_gerais = {{"aviso", 8, {1}, {2}}}};
  // One string cut into raw literals that the compiler joins, so the cuts have no meaning.
  // Accented letters are written as they are, not as escapes, and there is no space between
  // tokens.
  EXPECT_EQ(
      mission_view_to_json(view),
      R"({"seq":4,"id":3,"project_id":2,"project_name":"proj","pedido":"faça","estado":"conflito_final",)"
      R"("agente_maestro":"opencode","painel_maestro":"maestro-3-u","erro":"e","aviso":"a","tarefas":[{"id":1,)"
      R"("ordem":1,"titulo":"Tela","descricao":"d","agente":"codex","depende_de":[2],"area":["web/"],)"
      R"("aceite":"npm test","estado":"em_revisao","branch":"zd-3-1-tela","worktree":"/p/w",)"
      R"("painel":"tarefa-3-1","resumo":"r","motivo":"m","commits":["abc"],"vivo":true,"base_tarefa":"b",)"
      R"("aceite_resultado":"passou","aceite_codigo":0,"ajustes":["aj"],"ajustes_automaticos":1,"aviso":"av",)"
      R"("pausa_uso":{"provedor":"claude","janela":"5h","pct":95.5,"origem":"oficial","reinicia_em":10,)"
      R"("sugestao":"codex"},"uso_liberado":true,"conflito_dependencias":true,"anexos":["x.png"],"tipo":"Média",)"
      R"("modelo":"gpt","esforco":"low","recursos":["db"],"esperando_recurso":"db",)"
      R"("nota":"n","nota_em":7,"aguarda_confirmacao":true}],)"
      R"("base_branch":"main","integracao":{"branch":"zd-3-integracao","worktree":"/p/i","commit":"c1",)"
      R"("base_ref":"r1"},"conflito":{"etapa":"final","pasta":"/p","arquivos":["f.txt"],"tarefa":1,)"
      R"("painel":"missao-3-conflito"},"merge_commit":"mc","limpeza":{"removidos":["/p/w"],"mantidos":[{)"
      R"("caminho":"/p/k","motivo":"mudanças não commitadas: k.txt","arquivos":["k.txt"]}],"branches_apagados":["zd-3-1-tela"]},)"
      R"("criada_em":1700000000,"anexos":["/p/x.png"],"aceite_final":"npm test","consolidacao":{"resumo":"res",)"
      R"("motivo":"mot","aceite_codigo":1,"aceite_sem_saida":true,"sem_agente":false,"aceite_rodou":true},)"
      R"("painel_consolidacao":"consolidacao-3","consolidacao_viva":true,"recursos":[{"nome":"db",)"
      R"("descricao":"banco","simultaneas":1,"usando":{"missao":3,"tarefa":1,"desde":5,"comando":"npm t"},)"
      R"("fila":[{"missao":3,"tarefa":2,"desde":6}]}],"avisos_gerais":[{"texto":"aviso","em":8,"entregue":[1],)"
      R"("pendentes":[2]}]})");
}

}  // namespace
}  // namespace morvik::missoes
