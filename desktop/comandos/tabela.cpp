/*
 * Holds the fixed list of commands the UI may call and finds a command by name. The rows are
 * written by topic in one table, and a copy of it is sorted while compiling, by name length and
 * then by name. Both the listing and the lookup work on the sorted copy, and the lookup depends on
 * that order: it narrows the rows to those with the asked length before it compares any text.
 * Nothing here changes at run time, so there is no set-up call to make first and no lock to take.
 */
#include "desktop/comandos/tabela.hpp"

#include <algorithm>
#include <array>

namespace morvik::comandos {
namespace {

// These short names keep each row of the table narrow. A row is filled by position: name, where it
// runs, feature, windows. Moving a command to another kind of execution also needs the matching
// change in the test's own list, which is compared with this table.
constexpr Execucao ui = Execucao::ui;
constexpr Execucao tarefa = Execucao::tarefa;
constexpr Execucao bloqueante = Execucao::bloqueante;
constexpr Recurso maestro = Recurso::maestro;
constexpr Recurso medidor = Recurso::medidor;
constexpr Recurso uso = Recurso::uso;
constexpr Recurso anexos = Recurso::anexos;
constexpr Recurso ditado = Recurso::ditado;
constexpr Recurso navegador = Recurso::navegador;
constexpr Recurso atualizacao = Recurso::atualizacao;
constexpr Recurso diagnostico = Recurso::diagnostico;
// This is also the default feature, so rows spell it out only when they go on to set the windows,
// the field after it.
constexpr Recurso nucleo = Recurso::nucleo;
// A row that gives no fourth value is left with `principal`, so a command meant for another window
// must say so in its row.
constexpr estado::Janelas ambas = estado::Janelas::ambas;
constexpr estado::Janelas ambas_compartilhando = estado::Janelas::ambas_compartilhando;
constexpr estado::Janelas so_compartilhando = estado::Janelas::so_compartilhando;
constexpr estado::Janelas paineis_compartilhados = estado::Janelas::paineis_compartilhados;

// `settings_get` only reads, and the sharing window needs it to show the
// user's language.
// The rows stay laid out by hand, a group to a comment.
// clang-format off
constexpr std::array<ComandoDaTabela, 132> kComandos{{
    // projects, the workspace, settings and sharing
    {"activate_project", tarefa}, {"close_project", tarefa}, {"compartilhar_abrir", ui}, {"fechar_so_esconde", ui},
    {"janela_fechar_recebido", ui},
    {"compartilhar_fechar", ui, nucleo, ambas_compartilhando}, {"compartilhar_paineis", ui, nucleo, so_compartilhando},
    {"modo_teste", ui, nucleo, ambas}, {"open_in_finder", ui}, {"open_in_vscode", ui}, {"open_in_vscode_path", ui},
    {"open_project", tarefa}, {"paths_resolve", ui}, {"plataforma", ui, nucleo, ambas}, {"project_rename", ui},
    {"projeto_reler", tarefa},
    {"recursos", ui, nucleo, ambas}, {"settings_get", ui, nucleo, ambas}, {"settings_set", ui}, {"tabs_reorder", ui},
    {"tempo_ler", ui}, {"tempo_registrar", ui}, {"workspace", tarefa},
    // panes, layouts and terminals
    {"agent_states", ui, nucleo, ambas_compartilhando}, {"layout_close", ui}, {"layout_novo_bloco", ui},
    {"layout_set_ratio", ui}, {"layout_split", ui}, {"pane_history", ui}, {"pane_send", ui}, {"pane_set_agent", ui},
    {"pty_ack", ui}, {"pty_drawn", ui}, {"pty_kill", ui}, {"pty_resize", ui, nucleo, paineis_compartilhados},
    {"pty_spawn", ui, nucleo, paineis_compartilhados}, {"pty_write", ui, nucleo, paineis_compartilhados},
    // mission execution and tasks
    {"task_retry", tarefa, maestro}, {"missao_aceite_final", tarefa, maestro}, {"missao_branches_destino", tarefa, maestro},
    {"missao_consolidacao_ajuste", tarefa, maestro}, {"missao_consolidar", tarefa, maestro},
    {"missao_destino_levar", tarefa, maestro}, {"missao_destino_novo", tarefa, maestro},
    {"missao_rodar_aceite_final", tarefa, maestro}, {"missao_tarefa_aceite", tarefa, maestro},
    {"mission_avisar", tarefa, maestro}, {"mission_back_to_review", tarefa, maestro},
    {"mission_cleanup", tarefa, maestro}, {"mission_conflict_abort", tarefa, maestro},
    {"mission_conflict_continue", tarefa, maestro}, {"mission_diff", tarefa, maestro},
    {"mission_remove_worktree", tarefa, maestro},
    {"mission_diff_file", tarefa, maestro}, {"mission_execute", tarefa, maestro},
    {"mission_integrate", tarefa, maestro}, {"mission_merge_final", tarefa, maestro},
    {"mission_seguir_uso", tarefa, maestro}, {"mission_trocar_agente", tarefa, maestro},
    {"task_approve", tarefa, maestro}, {"task_diff", tarefa, maestro}, {"task_diff_file", tarefa, maestro},
    {"task_discard", tarefa, maestro}, {"task_mark_ready", tarefa, maestro}, {"task_request_changes", tarefa, maestro},
    {"task_run_acceptance", tarefa, maestro}, {"task_unapprove", tarefa, maestro},
    {"comandos_do_projeto_confirmar", tarefa, maestro}, {"comandos_do_projeto_ler", tarefa, maestro},
    {"comandos_do_projeto_perguntas", ui, maestro},
    // mission planning and the maestro's settings
    {"mission_can_start", tarefa, maestro}, {"mission_close_tab", tarefa, maestro}, {"mission_new", tarefa, maestro},
    {"mission_plan", tarefa, maestro}, {"mission_replan", tarefa, maestro}, {"mission_save_plan", ui, maestro},
    {"missions", ui, maestro}, {"maestro_config_ler", tarefa, maestro}, {"maestro_config_restaurar", tarefa, maestro},
    {"maestro_config_salvar_global", tarefa, maestro}, {"maestro_config_salvar_projeto", tarefa, maestro},
    // onboarding and assistants
    {"assistente_encerrar", ui}, {"assistente_executar", ui}, {"assistentes_listar", tarefa},
    {"exemplo_criar", ui}, {"introducao_concluir", ui}, {"introducao_estado", ui}, {"projetos_recentes", bloqueante},
    {"projetos_sumidos", ui}, {"projetos_sumidos_lidos", ui},
    // usage prices, billing and the usage report
    {"uso_config", ui, uso}, {"uso_config_salvar", ui, uso}, {"uso_cotacao_salvar", ui, uso},
    {"uso_preco_salvar", ui, uso}, {"uso_precos", ui, uso}, {"uso_ingerir", bloqueante, uso},
    {"uso_relatorio", bloqueante, uso},
    // dictation
    {"ditado_cancelar_trecho", tarefa, ditado}, {"ditado_fechar_trecho", tarefa, ditado},
    {"ditado_iniciar", tarefa, ditado}, {"ditado_modelo", tarefa, ditado}, {"ditado_modelo_apagar", tarefa, ditado},
    {"ditado_modelo_baixar", tarefa, ditado}, {"ditado_parar", tarefa, ditado}, {"projeto_ditado_ler", tarefa, ditado},
    {"projeto_ditado_salvar", tarefa, ditado},
    // diagnostics
    {"diagnostico_coletar", bloqueante, diagnostico}, {"diagnostico_encerrar", bloqueante, diagnostico},
    {"diagnostico_texto", bloqueante, diagnostico},
    // updates
    {"atualizacao_estado", tarefa, atualizacao}, {"atualizacao_instalar", tarefa, atualizacao},
    // the meter and start-up items
    {"abrir_itens_de_inicio", bloqueante, medidor}, {"medidor_estado", bloqueante, medidor},
    {"medidor_set", bloqueante, medidor},
    // limits, browser tools, attachments, the model catalogue and git
    {"anexo_da_area_de_transferencia", ui, anexos}, {"anexo_desfazer", ui, anexos}, {"limites_config_ler", ui, uso},
    {"limites_config_salvar", ui, uso}, {"missao_anexar_da_area_de_transferencia", ui, maestro},
    {"abrir_no_chrome", tarefa, navegador}, {"chrome_disponivel", ui, navegador}, {"anexar_arquivos", tarefa, anexos},
    {"anexar_ultimo_print", tarefa, anexos}, {"catalogo_lido_em", tarefa}, {"git_resumo", tarefa},
    {"limites_atualizar", tarefa, uso}, {"limites_ler", tarefa, uso}, {"medidor_resumo", tarefa, medidor},
    {"missao_anexar", tarefa, maestro}, {"navegador_do_painel", tarefa, navegador},
    {"navegador_ler", tarefa, navegador}, {"navegador_salvar", tarefa, navegador},
}};
// clang-format on

constexpr bool shorter(const ComandoDaTabela& a, const ComandoDaTabela& b) { return a.nome.size() < b.nome.size(); }

// The size repeats that of `kComandos` and has to change with it, because arrays of different
// sizes are different types and the return would not compile.
constexpr std::array<ComandoDaTabela, 132> by_length() {
  // Sorts a copy, since the table itself is constant and keeps its order by topic.
  auto sorted = kComandos;
  std::sort(sorted.begin(), sorted.end(), [](const ComandoDaTabela& a, const ComandoDaTabela& b) {
    // Length has to be the first key, because the lookup's binary search relies on it. So
    // `pty_ack`, with 7 characters, comes before `missions`, with 8. The name settles ties, which
    // gives `missions`, `pty_kill`, `recursos` among the names of 8.
    return a.nome.size() != b.nome.size() ? a.nome.size() < b.nome.size() : a.nome < b.nome;
  });
  return sorted;
}

// Being constexpr, the sort costs nothing at start-up, and the rows live as long as the program.
constexpr auto kPorTamanho = by_length();

}  // namespace

// Gives the rows in sorted order, not in the order by topic above. The span stays valid for the
// whole run.
std::span<const ComandoDaTabela> tabela_de_comandos() { return kPorTamanho; }

// The pointer refers to a row of the constant table, so the caller may keep it and must not free
// it. It is null for an unknown name, which callers have to check.
const ComandoDaTabela* procurar_comando(std::string_view nome) {
  // Only the length of the probe's name is read by `shorter`; the execution value just fills the
  // field and has no effect on the result.
  const ComandoDaTabela probe{nome, Execucao::ui};
  // Finds the block of rows as long as `nome`. For `recursos` that is the three rows of 8
  // characters; for a length no row has, such as that of an empty name, `first` equals `last` and
  // the loop is skipped.
  const auto [first, last] = std::equal_range(kPorTamanho.begin(), kPorTamanho.end(), probe, shorter);
  for (auto it = first; it != last; ++it) {
    // Equal length is not yet a match, so the text is compared too. `recursos` is found at the
    // third row of its block.
    if (it->nome == nome) return &*it;
  }
  // Reached when no row has that length, or when rows do but none has the same text: `Missions` is
  // compared with three rows and matches none, because of its capital letter.
  return nullptr;
}

}  // namespace morvik::comandos
