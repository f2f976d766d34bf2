/*
 * Builds the texts handed to agents working on a mission: the prompt for one task, the preface for
 * a merge stopped on a conflict, the consolidation prompt and two short notices. Each builder
 * appends sections in reading order to one string and leaves out those with no data. Wording goes
 * through `tr` as a Portuguese and an English variant, so a change to one usually needs the same
 * change in the other. The task and consolidation prompts share the resource section, which always
 * ends with the note about the board. The functions return plain strings and keep no state of
 * their own between calls.
 */
#include "core/maestro/task_prompts.hpp"

#include <fmt/format.h>

#include <string_view>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/maestro/maestro_prompts.hpp"

namespace morvik::maestro {
namespace {

// Tests one byte, not one character. The bytes of an accented letter in UTF-8 fall outside the
// set, as do spaces and quotes, so a path such as `área.png` counts as not bare.
bool is_bare_path_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("._/\\@+=:-").find(c) != std::string_view::npos;
}

// The separator depends on the text built so far, not on the position, so empty items at the front
// leave no stray separator: {"", "a"} gives "a", while {"a", "", "b"} with ", " gives "a, , b".
std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string joined;
  for (const std::string& item : items) {
    if (!joined.empty()) joined += separator;
    joined += item;
  }
  return joined;
}

// Unicode white space removed at the end only.
std::string trim_end(std::string_view text) {
  // The trimmed view has to point into `text`, because its start is turned back into an offset
  // below.
  const std::string_view kept = trim_unicode_whitespace(text);
  // Text that is all white space ends here, before the pointer subtraction, which needs a view
  // into `text`.
  if (kept.empty()) return {};
  // Keeps the leading white space by counting from the start of `text`: for "  ab \n" the kept
  // part starts at 2 with size 2, so the first 4 bytes, "  ab", are returned.
  return std::string(text.substr(0, static_cast<std::size_t>(kept.data() - text.data()) + kept.size()));
}

// Folds each run of white space, line breaks included, into one space, so that a description
// written over several lines still fits the single list line of its resource. Text with only white
// space gives an empty string.
std::string normalised_description(std::string_view text) {
  std::string words;
  for (std::string_view word : split_unicode_whitespace(text)) {
    if (!words.empty()) words += ' ';
    words += word;
  }
  return words;
}

// Ends with a space instead of a line break because the caller appends `vez_command_note()` on the
// same line.
std::string resource_turn_note() {
  return tr(
      "Antes de usar um deles, peça a vez: `morvik vez <recurso> -- <comando>`. Se estiver ocupado, o comando "
      "espera na fila e mostra quem está usando; a espera pode ser longa. Não mate nem relance o comando, e rode "
      "em segundo plano se o seu terminal corta comandos demorados. ",
      "Before using one of them, ask for your turn: `morvik vez <recurso> -- <comando>`. If it is busy, the "
      "command waits in the queue and shows who is using it; the wait can be long. Do not kill or relaunch the "
      "command, and run it in the background if your terminal cuts off long commands. ");
}

std::string board_note() {
  return tr(
      "`morvik quadro` mostra o que cada tarefa está fazendo; `morvik quadro \"texto\"` deixa uma linha sua para "
      "as outras.\n",
      "`morvik quadro` shows what each task is doing; `morvik quadro \"texto\"` leaves a line of yours for the "
      "others.\n");
}

}  // namespace

// Leaves one space after every path, the last included; `build_task_prompt` trims that one off
// before placing the list in its line.
std::string attachment_references(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) {
    bool bare = true;
    for (char c : path) bare = bare && is_bare_path_char(c);
    // One byte outside the bare set is enough to quote the whole path: `docs/a.md` stays as it is,
    // `my file.png` becomes `"my file.png"`.
    text += bare ? path : "\"" + path + "\"";
    text += ' ';
  }
  return text;
}

// Starts with a line break, which sets the section off from the text before it, and continues the
// line of `intro` with the resource heading. Without resources the line ends after `intro`, and
// both the turn instructions and `task_resources` are left out.
std::string shared_resources_section(std::string_view intro, const std::vector<Recurso>& resources,
                                     const std::vector<std::string>& task_resources) {
  std::string section = "\n" + std::string(intro);
  if (resources.empty()) {
    section += "\n";
  } else {
    section += tr(" Recursos compartilhados:\n", " Shared resources:\n");
    for (const Recurso& resource : resources) {
      const std::string description = normalised_description(resource.descricao);
      // A description that was empty or only white space drops the colon too, leaving just the
      // name.
      section += description.empty() ? fmt::format("- {}\n", resource.nome)
                                     : fmt::format("- {}: {}\n", resource.nome, description);
    }
    section += resource_turn_note() + vez_command_note() + "\n";
    // Callers with no single task to speak for, such as the consolidation prompt, pass an empty
    // list to skip this line.
    if (!task_resources.empty()) {
      section +=
          fmt::format(fmt::runtime(tr("Esta tarefa usa: {}.\n", "This task uses: {}.\n")), join(task_resources, ", "));
    }
  }
  return section + board_note();
}

// Section order is fixed: task, area, dependencies, acceptance command, shared resources, how to
// report, attachments. Each optional section brings its own leading line break, so skipping one
// leaves no gap.
std::string build_task_prompt(const Task& task, const std::vector<DependencyNote>& dependencies,
                              const std::vector<std::string>& attachments, const std::vector<Recurso>& resources) {
  const PlannedTask& plan = task.plano;
  // `fmt::runtime` is needed because `tr` picks the format string while the program runs. The
  // compiler therefore can't check placeholders: both variants must take the same arguments in the
  // same order, and one placeholder too many throws `fmt::format_error`. Braces inside the
  // description are copied as they are, since arguments are not parsed as format text.
  std::string prompt = fmt::format(fmt::runtime(tr("Tarefa {}: {}\n\n{}\n", "Task {}: {}\n\n{}\n")), plan.id,
                                   plan.titulo, trim_end(plan.descricao));
  if (!plan.area.empty()) {
    prompt +=
        fmt::format(fmt::runtime(tr("\nÁrea (pastas desta tarefa): {}\n", "\nArea (directories for this task): {}\n")),
                    join(plan.area, ", "));
  }
  if (!dependencies.empty()) {
    prompt += tr("\nDependências já prontas (os branches delas já estão juntados aqui):\n",
                 "\nCompleted dependencies (their branches are already merged here):\n");
    for (const DependencyNote& note : dependencies) {
      prompt += fmt::format(fmt::runtime(tr("- Tarefa {}, {}: {}\n", "- Task {}, {}: {}\n")), note.id, note.titulo,
                            note.resumo);
    }
  }
  // The command is optional; without one the prompt gives no check to run.
  if (plan.aceite) {
    prompt += fmt::format(fmt::runtime(tr("\nPara conferir: `{}` deve passar.\n", "\nTo verify: `{}` must pass.\n")),
                          *plan.aceite);
  }
  prompt += shared_resources_section(tr("Outras tarefas desta missão rodam ao mesmo tempo que você.",
                                        "Other tasks in this mission run at the same time as you."),
                                     resources, plan.recursos);
  // Appended without `fmt::format`, so the JSON braces are single here, unlike in the
  // consolidation prompt. The keys and status words are the same in both variants; only the
  // language asked for in `resumo` changes.
  prompt +=
      tr("\nAo trabalhar, commite no branch atual. Ao terminar, grave .morvik/tarefa.json assim:\n{ \"status\": "
         "\"pronta\" | \"bloqueada\" | \"falhou\", \"resumo\": \"o que você fez ou o que faltou\" }\nEscreva "
         "`resumo` em português. Não commite a pasta .morvik/.\n",
         "\nCommit your work on the current branch. When finished, write .morvik/tarefa.json as follows, with "
         "`resumo` in English:\n{ \"status\": \"pronta\" | \"bloqueada\" | \"falhou\", \"resumo\": \"what you "
         "did or what remains\" }\nDo not commit the .morvik/ directory.\n");
  if (!attachments.empty()) {
    prompt += fmt::format(fmt::runtime(tr("\nAnexos: {}\n", "\nAttachments: {}\n")),
                          trim_end(attachment_references(attachments)));
  }
  return prompt;
}

// The first entry of `pending_merges` is the merge already under way and the others have not
// started, so order matters. The text ends with a blank line and refers to the task "below", so it
// has to go in front of the task prompt.
std::string build_conflict_preface(const std::vector<std::string>& pending_merges,
                                   const std::vector<std::string>& conflict_files) {
  std::string preface =
      tr("Antes da tarefa: este worktree está no meio de um merge das dependências que parou em conflito.\n",
         "Before the task: this worktree is in the middle of a dependency merge that stopped on a conflict.\n");
  if (!pending_merges.empty()) {
    preface += fmt::format(fmt::runtime(tr("Merge em andamento: `{}`.\n", "Merge in progress: `{}`.\n")),
                           pending_merges.front());
  }
  if (!conflict_files.empty()) {
    preface +=
        fmt::format(fmt::runtime(tr("Ainda há marcadores de conflito em: {}\n", "Conflict markers remain in: {}\n")),
                    join(conflict_files, ", "));
  }
  preface +=
      tr("Resolva os conflitos preservando a intenção dos dois lados, rode os testes afetados e conclua com "
         "`git commit --no-edit`.\n",
         "Resolve the conflicts while preserving both sides' intent, run the affected tests, and finish with "
         "`git commit --no-edit`.\n");
  // Starts at index 1 because the first merge is finished by the commit asked for above: {"a",
  // "b", "c"} names `a` as in progress and lists merge commands for `b` and `c`.
  if (pending_merges.size() > 1) {
    preface += tr("Depois, junte também os que faltam, um por vez, resolvendo da mesma forma:\n",
                  "Then merge the remaining branches, one at a time, resolving conflicts the same way:\n");
    for (std::size_t i = 1; i < pending_merges.size(); ++i) {
      preface += fmt::format("- `git merge --no-edit {}`\n", pending_merges[i]);
    }
  }
  preface +=
      tr("Nunca use `git merge --abort` nem descarte o lado da dependência. Só então siga com a tarefa abaixo.\n\n",
         "Never use `git merge --abort` or discard the dependency's changes. Only then continue with the task "
         "below.\n\n");
  return preface;
}

// The order of `approved` is the merge order, since the instructions tell the agent to follow the
// numbered list.
std::string build_consolidation_prompt(std::string_view request, const std::vector<ApprovedTaskNote>& approved,
                                       std::string_view final_acceptance, const std::vector<Recurso>& resources) {
  std::string prompt = fmt::format(
      fmt::runtime(
          tr("Você é o maestro do Morvik e vai consolidar a missão: juntar as tarefas aprovadas neste branch de "
             "integração, resolver os conflitos e confirmar que o projeto inteiro funciona.\n\nObjetivo da "
             "missão:\n{}\n\nTarefas aprovadas, na ordem:\n",
             "You are Morvik's maestro. Consolidate the mission: merge the approved tasks into this "
             "integration branch, resolve conflicts, and verify that the entire project works.\n\nMission "
             "goal:\n{}\n\nApproved tasks, in order:\n")),
      trim_end(request));
  for (std::size_t i = 0; i < approved.size(); ++i) {
    // Numbers start at 1 for the reader, so `approved[0]` is shown as "1.".
    prompt +=
        fmt::format("{}. {} — branch {}: {}\n", i + 1, approved[i].titulo, approved[i].branch, approved[i].resumo);
  }
  // The empty last argument leaves out the line about which resources a task uses.
  prompt += shared_resources_section(
      tr("As tarefas desta missão já terminaram; outra missão do mesmo projeto pode estar rodando ao mesmo tempo que "
         "você.",
         "The tasks in this mission have already finished; another mission in the same project may be running at the "
         "same time as you."),
      resources, {});
  // This text does pass through `fmt::format`, so the literal JSON braces are doubled, and the
  // only placeholder is the final acceptance command. A single brace added to either variant would
  // be read as a placeholder.
  prompt += fmt::format(
      fmt::runtime(tr(
          "\nComo fazer:\n- Junte cada branch com `git merge --no-edit <branch>`, um por vez, na ordem acima.\n- Em "
          "conflito, resolva preservando a intenção de cada tarefa e conclua o merge com `git commit --no-edit`.\n- Se "
          "houver conflito em arquivos de .morvik/ (do Morvik, não das tarefas), tire-os do índice com `git rm "
          "--cached` e siga.\n- Antes do aceite final, tire do índice com `git rm --cached` (e commite) os arquivos do "
          "Morvik que estiverem rastreados (.morvik/tarefa.json, .morvik/preparo.ok, .morvik/aceite.codigo, "
          ".morvik/aceite.saida, .morvik/consolidacao.json), mesmo sem conflito.\n- Depois de juntar tudo, rode o "
          "aceite final `{}` e corrija o mínimo necessário para passar; commite cada correção com uma mensagem "
          "clara.\n\nProibido:\n- nunca `git merge --abort`;\n- nunca `git reset --hard`;\n- nunca descarte o lado de "
          "uma tarefa;\n- nunca mexa no branch base;\n- não commite a pasta .morvik/ (arquivos do Morvik).\n\nAo "
          "terminar, grave .morvik/consolidacao.json assim, com `resumo` em português:\n{{ \"status\": \"pronta\" | "
          "\"bloqueada\", \"resumo\": \"o que você fez ou o que impediu\" }}\n",
          "\nHow to proceed:\n- Merge each branch with `git merge --no-edit <branch>`, one at a time, in the order "
          "above.\n- If there is a conflict, preserve each task's intent and finish the merge with `git commit "
          "--no-edit`.\n- If .morvik/ files (Morvik's files, not task files) conflict, remove them from the index with "
          "`git rm --cached` and continue.\n- Before final verification, remove any tracked Morvik files "
          "(.morvik/tarefa.json, .morvik/preparo.ok, .morvik/aceite.codigo, .morvik/aceite.saida, "
          ".morvik/consolidacao.json) from the index with `git rm --cached` and commit that change, even without a "
          "conflict.\n- After merging everything, run final verification `{}` and make the smallest fixes needed to "
          "pass; commit each fix with a clear message.\n\nForbidden:\n- never use `git merge --abort`;\n- never use "
          "`git reset --hard`;\n- never discard a task's changes;\n- never change the base branch;\n- do not commit "
          "the .morvik/ directory (Morvik files).\n\nWhen finished, write .morvik/consolidacao.json as follows, with "
          "`resumo` in English:\n{{ \"status\": \"pronta\" | \"bloqueada\", \"resumo\": \"what you did or what "
          "prevented completion\" }}\n")),
      final_acceptance);
  return prompt;
}

std::string consolidation_adjustment_text(std::string_view request) {
  // White space goes first so that final dots become the last characters; they are then dropped
  // because the template adds its own. "Fix it.. \n" becomes "Fix it" and is shown as "Fix it."
  std::string cleaned(trim_unicode_whitespace(request));
  while (cleaned.ends_with('.')) cleaned.pop_back();
  return fmt::format(
      fmt::runtime(tr("Ajuste pedido na consolidação: {}. Commite no branch de integração e, ao terminar, "
                      "grave {} de novo com status e resumo.",
                      "Adjustment requested for the consolidation: {}. Commit to the integration branch "
                      "and, when done, write {} again with status and summary.")),
      cleaned, ".morvik/consolidacao.json");
}

// The notice is inserted unchanged, with no trimming and no line break added after it.
std::string format_author_notice(std::string_view notice) {
  return fmt::format(
      fmt::runtime(tr("Aviso do autor da missão para todas as tarefas (não é resposta a nenhuma pergunta "
                      "sua): {}",
                      "Notice from the mission author to all tasks (this is not an answer to any "
                      "question of yours): {}")),
      notice);
}

}  // namespace morvik::maestro
