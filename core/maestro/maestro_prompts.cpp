/*
 * Builds the Portuguese or English texts sent to the maestro agent: the request for a plan, the
 * request for a new one after a comment, and the return of a rejected plan. Small helpers produce
 * fragments such as the shell rule, the package manager note and the attachment list, which the
 * builders insert into long templates by position. Whether a fragment starts or ends with a line
 * break matters, since the templates often add none around it. The only shared state is the UI
 * language that tr reads.
 */
#include "core/maestro/maestro_prompts.hpp"

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/maestro/acceptance_checks.hpp"

namespace morvik::maestro {
namespace {

// The template is chosen at run time, so fmt::runtime gives up the compile-time check: a
// placeholder without an argument throws fmt::format_error while the prompt is built. Both
// translations must take the same arguments in the same order. Braces inside an argument, as in
// `{sem senha}`, come out unchanged.
template <typename... Args>
std::string format_tr(const char* pt, const char* en, Args&&... args) {
  return fmt::format(fmt::runtime(tr(pt, en)), std::forward<Args>(args)...);
}

// The braces are single because this text reaches the planner template as an argument; pasted into
// the template itself, they would be read as placeholders. The variants differ in the key `tipo`
// or `agente`. Keys and the type name `Média` stay in Portuguese in the English text too.
std::string plan_example(bool by_type) {
  if (by_type) {
    return tr(
        "{ \"tarefas\": [\n  { \"id\": 1, \"titulo\": \"API de pedidos\", \"descricao\": \"o que fazer, com "
        "detalhes\", \"tipo\": \"Média\",\n    \"depende_de\": [], \"area\": [\"api/\"], \"aceite\": \"npm test\", "
        "\"recursos\": [] }\n], \"recursos\": [], \"aceite_final\": \"npm test\" }",
        "{ \"tarefas\": [\n  { \"id\": 1, \"titulo\": \"Orders API\", \"descricao\": \"what to do, in detail\", "
        "\"tipo\": \"Média\",\n    \"depende_de\": [], \"area\": [\"api/\"], \"aceite\": \"npm test\", "
        "\"recursos\": [] }\n], \"recursos\": [], \"aceite_final\": \"npm test\" }");
  }
  return tr(
      "{ \"tarefas\": [\n  { \"id\": 1, \"titulo\": \"API de pedidos\", \"descricao\": \"o que fazer, com "
      "detalhes\", \"agente\": \"claude\",\n    \"depende_de\": [], \"area\": [\"api/\"], \"aceite\": \"npm test\", "
      "\"recursos\": [] }\n], \"recursos\": [], \"aceite_final\": \"npm test\" }",
      "{ \"tarefas\": [\n  { \"id\": 1, \"titulo\": \"Orders API\", \"descricao\": \"what to do, in detail\", "
      "\"agente\": \"claude\",\n    \"depende_de\": [], \"area\": [\"api/\"], \"aceite\": \"npm test\", "
      "\"recursos\": [] }\n], \"recursos\": [], \"aceite_final\": \"npm test\" }");
}

// Each line brings its own line break, so the templates put this text last and add none after it.
std::string type_lines(const std::vector<TipoTarefa>& tipos) {
  std::string lines;
  for (const TipoTarefa& tipo : tipos) lines += fmt::format("  - {}: {}\n", tipo.nome, tipo.descricao);
  return lines;
}

}  // namespace

std::string vez_command_note() {
  return tr(
      "O `morvik vez` executa um comando só, sem shell: comando composto (com `&&`, `;`, `|` ou `cd`) vai "
      "inteiro entre aspas dentro de `sh -c '...'` (no Windows, `powershell -Command \"...\"`). Exemplo: "
      "`morvik vez porta-3000 -- sh -c 'npm run build && npm test'`.",
      "`morvik vez` runs a single command, with no shell: a compound command (with `&&`, `;`, `|` or `cd`) "
      "goes whole, in quotes, inside `sh -c '...'` (on Windows, `powershell -Command \"...\"`). Example: "
      "`morvik vez porta-3000 -- sh -c 'npm run build && npm test'`.");
}

// The planner appends this line as it stands, while the replan prompt strips the marker, so a
// change to the leading `- ` or the final line break affects both.
std::string acceptance_shell_rule() {
  return tr("- Os comandos de aceite rodam no bash: encadeie com `&&` e escreva os caminhos com `/`.\n",
            "- Acceptance commands run in bash: chain them with `&&` and write paths with `/`.\n");
}

// Opens with a line break, so preceding text that already ends in one is followed by a blank line,
// and ends without one. Being empty without attachments, it can be appended unconditionally.
std::string request_attachments_section(const std::vector<std::string>& attachments) {
  if (attachments.empty()) return {};
  std::string section = tr("\nAnexos do pedido:\n", "\nRequest attachments:\n");
  for (const std::string& path : attachments) section += path + "\n";
  section += tr("Em cada tarefa, liste em `anexos` os caminhos que ela precisa (só desta lista).",
                "For each task, list in `anexos` the paths it needs (only from this list).");
  return section;
}

// npm has its own branch because the shared sentence forbids `npx`, which npm projects do use. The
// result is a bare sentence with no list marker or line break; callers add what their layout
// needs.
std::string package_manager_note(PackageManager manager) {
  if (manager == PackageManager::npm) {
    return tr("Este projeto usa npm: nos comandos de aceite use `npm`/`npx`.",
              "This project uses npm: use `npm`/`npx` for verification commands.");
  }
  return format_tr("Este projeto usa {}: nos comandos de aceite use {} (nunca `npx`).",
                   "This project uses {}: use {} for verification commands (never `npx`).",
                   package_manager_name(manager), package_manager_commands(manager));
}

std::string agent_choices_text() {
  std::string text;
  for (workspace::AgentKind kind : workspace::kAgentKinds) {
    if (!text.empty()) text += ", ";
    text += fmt::format("{} ({})", workspace::agent_kind_name(kind), workspace::agent_display_name(kind));
  }
  return text;
}

// Prepares the fragments, then fills one template. `tipos` decides two things that must agree:
// whether the rules ask for `tipo` or `agente`, and which of these keys the example plan shows.
// Without a package manager only its note is dropped; the shell rule stays.
std::string build_planner_prompt(std::string_view request, std::string_view structure, std::string_view plan_path,
                                 const std::vector<std::string>& attachments,
                                 std::optional<PackageManager> package_manager, const std::vector<TipoTarefa>& tipos) {
  std::string request_block = std::string(request) + "\n" + request_attachments_section(attachments);
  // Cuts line breaks but not spaces: without attachments, a request `a\n\n` becomes `a\n\n\n` here
  // and ends as `a`. With attachments the block ends in a sentence, so nothing is cut and the
  // request's own trailing breaks stay above the list. The empty check covers an empty request,
  // where back() would be undefined.
  while (!request_block.empty() && (request_block.back() == '\n' || request_block.back() == '\r')) {
    request_block.pop_back();
  }
  // Both forms end in a line break, the second through type_lines. In the first, the agent names
  // before the dash are literal while the pairs after it come from kAgentKinds, so a new kind
  // needs this sentence changed as well.
  const std::string agent_rule =
      tipos.empty()
          ? format_tr("- `agente` é um de: claude, codex, antigravity, opencode — {}.\n",
                      "- `agente` is one of: claude, codex, antigravity, opencode — {}.\n", agent_choices_text())
          : format_tr(
                "- `tipo` é obrigatório: o tipo de cada tarefa, pelo nome, um destes (o tipo define o agente, "
                "o modelo e o esforço; não escreva `agente`):\n{}",
                "- `tipo` is required: use the name of one of these task types (the type determines the "
                "agent, model, and effort; do not write `agente`):\n{}",
                type_lines(tipos));
  std::string acceptance_rules;
  if (package_manager) acceptance_rules = "- " + package_manager_note(*package_manager) + "\n";
  acceptance_rules += acceptance_shell_rule();
  // Arguments fill the seven placeholders by position, so moving a sentence that holds one means
  // moving its argument, in both languages alike. The agent and acceptance rules stand directly
  // before the next `- ` and would run into it without their final line break. A literal brace
  // added here has to be doubled.
  return format_tr(
      "Você é o maestro do Morvik. Divida o pedido abaixo em tarefas que agentes diferentes possam executar em "
      "paralelo, cada um no seu worktree e no seu branch.\n\nPedido:\n{}\n\nEstrutura do repositório:\n{}\n\n"
      "Regras:\n- Só planeje: não altere arquivos. O único arquivo que você grava é o plano.\n- Cada tarefa será "
      "executada por um agente numa sessão interativa própria; escreva a descrição como um pedido completo, que o "
      "agente entenda sem ver as outras tarefas. Escreva o plano em português.\n- Tarefas que mexem nas mesmas "
      "pastas devem depender uma da outra; use `area` para as pastas de cada uma.\n- Antes de dividir, leia os "
      "scripts de build, de teste e de aceite que as tarefas vão rodar e procure o que existe uma vez só e que mais "
      "de uma tarefa usaria: máquina virtual, emulador ou simulador, porta fixa, banco ou serviço local, pasta de "
      "destino fixa, cache global, conta ou cota externa.\n- Para cada um, escolha: dependência (`depende_de`) "
      "quando a ordem importa ou a tarefa inteira depende da coisa compartilhada; recurso (`recursos`) quando as "
      "tarefas são independentes e só um trecho usa a coisa. Em `recursos` da raiz, dê um nome curto (letras "
      "minúsculas, números e hífen), diga em `descricao` o que é e qual comando o usa, e em `simultaneas` quantas "
      "tarefas que usam o recurso podem rodar ao mesmo tempo (1 se ele não aguenta disputa; 2 se não disser). Em "
      "cada tarefa, liste em `recursos` os nomes que ela usa.\n- Em `aceite` que usa um recurso, escreva `morvik "
      "vez <recurso> -- <comando>`, a não ser que o script já peça a vez sozinho. {}\n- `id` são inteiros únicos a "
      "partir de 1; `depende_de` lista ids de tarefas deste plano, sem ciclos.\n{}- `aceite` é opcional: um comando "
      "que confirma a tarefa (ex.: npm test).\n{}- `aceite_final` é obrigatório: o comando que testa o projeto "
      "inteiro depois de juntar todas as tarefas.\n- Se tiver dúvida sobre o pedido, pergunte aqui antes de "
      "gravar.\n\nGrave o plano em {} neste formato:\n{}\n",
      "You are Morvik's maestro. Split the request below into tasks that different agents can execute in "
      "parallel, each in its own worktree and branch.\n\nRequest:\n{}\n\nRepository structure:\n{}\n\nRules:\n- "
      "Plan only: do not change files. The plan is the only file you write.\n- Each task will be carried out by an "
      "agent in its own interactive session; write `descricao` as a complete request that the agent can "
      "understand without seeing the other tasks. Write the plan in English.\n- Tasks that change the same "
      "directories must depend on each other; use `area` for each task's directories.\n- Before splitting, read "
      "the build, test and acceptance scripts the tasks will run and look for anything that exists only once and "
      "that more than one task would use: virtual machine, emulator or simulator, fixed port, local database or "
      "service, fixed output directory, global cache, external account or quota.\n- For each one, choose: a "
      "dependency (`depende_de`) when order matters or the whole task depends on the shared thing; a resource "
      "(`recursos`) when the tasks are independent and only one part uses the thing. In the root `recursos`, give "
      "a short name (lowercase letters, digits and hyphen), say in `descricao` what it is and which command uses "
      "it, and in `simultaneas` how many tasks that use the resource may run at the same time (1 if it cannot "
      "handle contention; 2 if you do not say). In each task, list in `recursos` the names it uses.\n- In an "
      "`aceite` that uses a resource, write `morvik vez <recurso> -- <comando>`, unless the script already asks "
      "for its turn by itself. {}\n- `id` values are unique integers starting at 1; `depende_de` lists task ids "
      "from this plan, with no cycles.\n{}- `aceite` is optional: a command that verifies the task (e.g. npm "
      "test).\n{}- `aceite_final` is required: the command that tests the entire project after all tasks have been "
      "merged.\n- If you have questions about the request, ask here before writing the plan.\n\nWrite the plan to "
      "{} in this format:\n{}\n",
      request_block, structure, vez_command_note(), agent_rule, acceptance_rules, plan_path,
      plan_example(!tipos.empty()));
}

// Leaves out the repository structure, the resource rules and the example plan and just says `the
// same format`, so it makes sense only to an agent that has already received the planning prompt.
std::string build_replan_prompt(std::string_view comment, std::string_view plan_path,
                                const std::vector<std::string>& attachments,
                                std::optional<PackageManager> package_manager, const std::vector<TipoTarefa>& tipos) {
  std::string acceptance_rules;
  if (package_manager) acceptance_rules = package_manager_note(*package_manager) + "\n";
  // This prompt is running text, not a list, so the marker goes: `- Acceptance commands run in
  // bash` loses its first two characters. The final line break stays and separates the rule from
  // the sentence on `aceite_final`.
  std::string shell_rule = acceptance_shell_rule();
  while (shell_rule.starts_with("- ")) shell_rule.erase(0, 2);
  acceptance_rules += shell_rule;
  // Empty without types, so its placeholder leaves no gap; otherwise type_lines supplies the line
  // break that the attachments section needs before it.
  const std::string types_block = tipos.empty() ? std::string()
                                                : format_tr("Em cada tarefa, `tipo` é um destes:\n{}",
                                                            "For each task, `tipo` is one of:\n{}", type_lines(tipos));
  return format_tr(
      "Refaça o plano levando em conta este comentário:\n{}\n\nContinue sem alterar arquivos e grave o novo plano "
      "em {}, no mesmo formato, em português.\n{}Inclua `aceite_final`: o comando que testa o projeto inteiro "
      "depois de juntar todas as tarefas.\n{}{}",
      "Revise the plan based on this comment:\n{}\n\nKeep working without changing files and write the new plan "
      "to {} in the same format. Write the plan in English.\n{}Include `aceite_final`: the command that tests the "
      "entire project after all tasks have been merged.\n{}{}",
      comment, plan_path, acceptance_rules, types_block, request_attachments_section(attachments));
}

// `error` is inserted as received, in whatever language it comes, and is not translated here.
std::string invalid_plan_prompt(std::string_view plan_path, std::string_view error) {
  return format_tr("O plano em {} não é válido: {}\n\nCorrija e grave de novo no mesmo formato.\n",
                   "The plan at {} is invalid: {}\n\nCorrect it and write it again in the same format, in English.\n",
                   plan_path, error);
}

}  // namespace morvik::maestro
