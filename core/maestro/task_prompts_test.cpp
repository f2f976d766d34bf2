/*
 * Checks the agents' texts, most of them character for character. Short texts are spelled out in
 * the tests, while the full task prompt and the consolidation prompt are compared with golden
 * files, one per language. The builders take their language from the one in force when they are
 * called, so a test whose text depends on it sets a LanguageGuard before it builds anything.
 */
#include "core/maestro/task_prompts.hpp"

#include <gtest/gtest.h>

#include "core/maestro/maestro_prompts.hpp"
#include "tests/build_paths.hpp"
#include "tests/support/language.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::maestro {
namespace {

// Ends its own line, so an expected text can join the next block straight onto it.
const std::string kBoardNotePt =
    "`morvik quadro` mostra o que cada tarefa está fazendo; `morvik quadro \"texto\"` deixa uma linha sua para as "
    "outras.\n";
// The line break at the front makes the blank line between the board note and this block.
const std::string kEndProtocolPt =
    "\nAo trabalhar, commite no branch atual. Ao terminar, grave .morvik/tarefa.json assim:\n{ \"status\": \"pronta\" "
    "| \"bloqueada\" | \"falhou\", \"resumo\": \"o que você fez ou o que faltou\" }\nEscreva `resumo` em português. "
    "Não commite a pasta .morvik/.\n";

// Sets only the id, title and description. The other fields keep their defaults, so a test starts
// from a task without optional parts and adds what it needs.
Task task_titled(std::uint32_t id, std::string titulo, std::string descricao) {
  Task task;
  task.plano.id = id;
  task.plano.titulo = std::move(titulo);
  task.plano.descricao = std::move(descricao);
  return task;
}

// A task with every optional part, in a mission with two resources.
std::string full_prompt() {
  Task task = task_titled(3, "Tela de login", "Faça a tela.\n\n");
  task.plano.area = {"web/", "api/auth/"};
  task.plano.aceite = "npm test -- login";
  task.plano.recursos = {"porta-3000"};
  // The first description holds a line break and runs of blanks, the second nothing but white
  // space. How both are written out is fixed by the golden files.
  const std::vector<Recurso> resources = {{"porta-3000", "o servidor\n  de   testes", 1}, {"emulador", " \n", 2}};
  // The second dependency has an empty summary, which stands for none reported, so the golden text
  // covers both forms.
  const std::vector<DependencyNote> dependencies = {{1, "API", "fiz a API"}, {2, "Banco", ""}};
  // The second path contains a blank and must come out in double quotes, while the first can stay
  // bare.
  return build_task_prompt(task, dependencies, {"/p/.morvik/anexos/7/3/tela.png", "/p/.morvik/anexos/7/3/erro log.txt"},
                           resources);
}

TEST(TaskPrompt, BareTaskIsHeadingIntroBoardNoteAndEndProtocol) {
  test::LanguageGuard pt(false);
  // The description loses its trailing blanks and line breaks and gets a single line break back:
  // "Descreva\n \n" becomes "Descreva\n". With no dependencies, area, acceptance, attachments or
  // resources, no heading for them may appear.
  EXPECT_EQ(build_task_prompt(task_titled(4, "Só isso", "Descreva\n \n"), {}, {}, {}),
            "Tarefa 4: Só isso\n\nDescreva\n"
            "\nOutras tarefas desta missão rodam ao mesmo tempo que você.\n" +
                kBoardNotePt + kEndProtocolPt);
}

TEST(TaskPrompt, FullTaskMatchesTheGoldenTextInBothLanguages) {
  // False selects Portuguese and true English, as the golden file names below show.
  for (const bool english : {false, true}) {
    test::LanguageGuard language(english);
    // Built from the source folder, so the test finds the file whatever folder it is run from.
    const auto golden = std::filesystem::path(MORVIK_SOURCE_DIR) / "core/maestro/testdata" /
                        (english ? "task_full.en.txt" : "task_full.pt.txt");
    EXPECT_EQ(full_prompt(), test::read_file(golden)) << golden;
  }
}

TEST(TaskPrompt, ResourcesSectionNamesTheTaskResourcesOnlyWhenTheMissionHasResources) {
  test::LanguageGuard pt(false);
  // The task names "db" but the mission has no resources. The task's own list then has no effect,
  // and only the intro and the board note remain.
  const std::string without = shared_resources_section("Intro.", {}, {"db"});
  EXPECT_EQ(without, "\nIntro.\n" + kBoardNotePt);
  // The opposite case: the mission has a resource and the task uses none. The list is printed
  // without the sentence on the task's own resources, and an empty description leaves a plain "-
  // db".
  const std::string with_none_used = shared_resources_section("Intro.", {{"db", "", 1}}, {});
  EXPECT_EQ(with_none_used.find("Esta tarefa usa"), std::string::npos);
  EXPECT_NE(with_none_used.find("Intro. Recursos compartilhados:\n- db\nAntes de usar"), std::string::npos);
  // The board note must follow the note on the command directly, with one line break between them.
  EXPECT_NE(with_none_used.find(vez_command_note() + "\n" + kBoardNotePt), std::string::npos);
}

TEST(TaskPrompt, AttachmentReferencesQuoteOnlyPathsWithOtherCharacters) {
  // The first path runs through the punctuation that may stay bare; its "\\" is one backslash in
  // the path. "ç" is a letter but not ASCII, so it is quoted. The blank after the last reference
  // is expected too.
  EXPECT_EQ(attachment_references({"a/b_c.d@x+y=z:w-v\\u", "tem espaço", "ç"}),
            "a/b_c.d@x+y=z:w-v\\u \"tem espaço\" \"ç\" ");
  EXPECT_EQ(attachment_references({}), "");
}

TEST(ConflictPreface, ListsTheRemainingMergesFromTheSecondPendingBranchOn) {
  test::LanguageGuard pt(false);
  const std::string intro =
      "Antes da tarefa: este worktree está no meio de um merge das dependências que parou em conflito.\n";
  const std::string resolve =
      "Resolva os conflitos preservando a intenção dos dois lados, rode os testes afetados e conclua com `git commit "
      "--no-edit`.\n";
  const std::string closing =
      "Nunca use `git merge --abort` nem descarte o lado da dependência. Só então siga com a tarefa abaixo.\n\n";
  // The only pending branch is the merge in progress, so nothing is left to list. With no conflict
  // files, the line on conflict markers is left out as well.
  EXPECT_EQ(build_conflict_preface({"zd-7-1-api"}, {}),
            intro + "Merge em andamento: `zd-7-1-api`.\n" + resolve + closing);
  // Of three pending branches the first is named as in progress, and only the second and third get
  // a merge command, in the order given.
  EXPECT_EQ(build_conflict_preface({"zd-7-1-api", "zd-7-2-db", "zd-7-5"}, {"a.txt", "b/c.txt"}),
            intro + "Merge em andamento: `zd-7-1-api`.\nAinda há marcadores de conflito em: a.txt, b/c.txt\n" +
                resolve +
                "Depois, junte também os que faltam, um por vez, resolvendo da mesma forma:\n- `git merge --no-edit "
                "zd-7-2-db`\n- `git merge --no-edit zd-7-5`\n" +
                closing);
  // Without a pending branch the line naming the merge goes too, but the instructions around it
  // stay.
  EXPECT_EQ(build_conflict_preface({}, {}), intro + resolve + closing);
}

TEST(AuthorNotice, WrapsTheNoticeUnchangedWithoutALineBreak) {
  test::LanguageGuard en(true);
  // The blank at the end of the notice survives, and its Portuguese words stay as they are inside
  // the English sentence: the notice is neither trimmed nor translated.
  EXPECT_EQ(format_author_notice("pare o servidor "),
            "Notice from the mission author to all tasks (this is not an answer to any question of yours): pare o "
            "servidor ");
}

// Two approved tasks, one without a summary, in a mission with a resource.
std::string consolidation_prompt() {
  // The request ends in line breaks and the second task has no summary, so the golden files also
  // fix how these two cases are written.
  return build_consolidation_prompt("Corrige o login\n\n",
                                    {{"API", "zd-7-1-api", "fiz a API"}, {"Tela", "zd-7-2-tela", ""}}, "npm test",
                                    {{"porta-3000", "o servidor", 1}});
}

TEST(ConsolidationPrompt, MatchesTheGoldenTextInBothLanguages) {
  for (const bool english : {false, true}) {
    test::LanguageGuard language(english);
    const auto golden = std::filesystem::path(MORVIK_SOURCE_DIR) / "core/maestro/testdata" /
                        (english ? "consolidation.en.txt" : "consolidation.pt.txt");
    EXPECT_EQ(consolidation_prompt(), test::read_file(golden)) << golden;
  }
}

TEST(ConsolidationPrompt, WithoutAFinalAcceptanceTheCommandIsEmptyBackticks) {
  test::LanguageGuard pt(false);
  const std::string prompt = build_consolidation_prompt("Pedido", {}, "", {});
  // An empty acceptance command leaves a pair of backticks with nothing between them; the sentence
  // is not dropped.
  EXPECT_NE(prompt.find("rode o aceite final `` e corrija"), std::string::npos);
  // With no approved task the heading still appears, followed directly by a blank line.
  EXPECT_NE(prompt.find("Tarefas aprovadas, na ordem:\n\nAs tarefas desta missão já terminaram;"), std::string::npos);
}

TEST(ConsolidationAdjustment, LosesTheBlanksAroundItAndItsClosingFullStops) {
  test::LanguageGuard pt(false);
  // Starts with a full stop, which is why the request must lose its own: otherwise "pare." would
  // end in two.
  const std::string tail =
      ". Commite no branch de integração e, ao terminar, grave .morvik/consolidacao.json de novo com status e resumo.";
  // The blank comes after the full stops, so it has to go first for them to be at the end:
  // "renomeie a função... " becomes "renomeie a função".
  EXPECT_EQ(consolidation_adjustment_text("  renomeie a função... "),
            "Ajuste pedido na consolidação: renomeie a função" + tail);
  EXPECT_EQ(consolidation_adjustment_text("pare. \n"), "Ajuste pedido na consolidação: pare" + tail);
  // A full stop inside the text is kept; only those at the end are cut.
  EXPECT_EQ(consolidation_adjustment_text("a.b"), "Ajuste pedido na consolidação: a.b" + tail);
  // Takes over from the Portuguese guard, which is still alive, so the call below answers in
  // English.
  test::LanguageGuard en(true);
  EXPECT_EQ(consolidation_adjustment_text("fix it."),
            "Adjustment requested for the consolidation: fix it. Commit to the integration branch and, when done, "
            "write .morvik/consolidacao.json again with status and summary.");
}

}  // namespace
}  // namespace morvik::maestro
