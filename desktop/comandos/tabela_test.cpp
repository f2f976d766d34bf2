#include "desktop/comandos/tabela.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace morvik::comandos {
namespace {

struct Grupo {
  Execucao execucao;
  std::initializer_list<std::string_view> nomes;
};

// Where each command runs, written out apart from the table: the thread
// decides what a body may touch (only the UI thread reaches a window) and what
// may race with it, so a command changes thread here and in the table alike.
// UI-thread commands answer from memory or hand long work to threads of their
// own; tasks run git, probes and file copies on the task pool; the blocking
// pool is kept for diagnostics, the usage ingestion and report, the meter and
// the start-up items.
const Grupo kGrupos[] = {
    // projects, the workspace, settings and sharing
    {Execucao::ui,
     {"compartilhar_abrir", "compartilhar_fechar", "compartilhar_paineis", "fechar_so_esconde",
      "janela_fechar_recebido", "modo_teste", "open_in_finder", "open_in_vscode", "open_in_vscode_path",
      "paths_resolve", "plataforma", "project_rename", "recursos", "settings_get", "settings_set", "tabs_reorder",
      "tempo_ler", "tempo_registrar"}},
    // Closing may first abort the merge of a mission stopped on a conflict,
    // which runs git.
    {Execucao::tarefa, {"close_project", "mission_close_tab"}},
    // Opening and showing a project, and the first look at the tabs reopened
    // at start, ask git about the project's folder.
    {Execucao::tarefa, {"activate_project", "open_project", "projeto_reler", "workspace"}},
    // panes, layouts and terminals
    {Execucao::ui,
     {"agent_states", "layout_close", "layout_novo_bloco", "layout_set_ratio", "layout_split", "pane_history",
      "pane_send", "pane_set_agent", "pty_ack", "pty_drawn", "pty_kill", "pty_resize", "pty_spawn", "pty_write"}},
    // mission execution, tasks and the project's own commands
    {Execucao::ui, {"comandos_do_projeto_perguntas"}},
    // A retry may first abort the task's merge, which runs git.
    {Execucao::tarefa, {"task_retry"}},
    {Execucao::tarefa,
     {"missao_aceite_final",
      "missao_branches_destino",
      "missao_consolidacao_ajuste",
      "missao_consolidar",
      "missao_destino_levar",
      "missao_destino_novo",
      "missao_rodar_aceite_final",
      "missao_tarefa_aceite",
      "mission_avisar",
      "mission_back_to_review",
      "mission_cleanup",
      "mission_conflict_abort",
      "mission_conflict_continue",
      "mission_diff",
      "mission_diff_file",
      "mission_execute",
      "mission_integrate",
      "mission_merge_final",
      "mission_remove_worktree",
      "mission_seguir_uso",
      "mission_trocar_agente",
      "task_approve",
      "task_diff",
      "task_diff_file",
      "task_discard",
      "task_mark_ready",
      "task_request_changes",
      "task_run_acceptance",
      "task_unapprove",
      "comandos_do_projeto_confirmar",
      "comandos_do_projeto_ler"}},
    // mission planning and the maestro's settings
    {Execucao::ui, {"mission_save_plan", "missions"}},
    // Each asks git about the project's folder first, and git may wait on it
    // (a FIFO named by an include, a file system that does not answer).
    {Execucao::tarefa, {"mission_can_start", "mission_new", "mission_plan", "mission_replan"}},
    {Execucao::tarefa,
     {"maestro_config_ler", "maestro_config_restaurar", "maestro_config_salvar_global",
      "maestro_config_salvar_projeto"}},
    // onboarding and assistants
    {Execucao::ui,
     {"assistente_encerrar", "assistente_executar", "chrome_disponivel", "exemplo_criar", "introducao_concluir",
      "introducao_estado", "projetos_sumidos", "projetos_sumidos_lidos"}},
    // Listing asks the login shell afresh for the search path.
    {Execucao::tarefa, {"assistentes_listar"}},
    // A stored folder may sit on a mount that does not answer.
    {Execucao::bloqueante, {"projetos_recentes"}},
    // usage
    {Execucao::ui, {"uso_config", "uso_config_salvar", "uso_cotacao_salvar", "uso_preco_salvar", "uso_precos"}},
    {Execucao::bloqueante, {"uso_ingerir", "uso_relatorio"}},
    // dictation
    {Execucao::tarefa,
     {"ditado_cancelar_trecho", "ditado_fechar_trecho", "ditado_iniciar", "ditado_modelo", "ditado_modelo_apagar",
      "ditado_modelo_baixar", "ditado_parar", "projeto_ditado_ler", "projeto_ditado_salvar"}},
    // diagnostics
    {Execucao::bloqueante, {"diagnostico_coletar", "diagnostico_encerrar", "diagnostico_texto"}},
    // updates
    {Execucao::tarefa, {"atualizacao_estado", "atualizacao_instalar"}},
    // the meter and start-up items
    {Execucao::bloqueante, {"abrir_itens_de_inicio", "medidor_estado", "medidor_set"}},
    // limits, browser tools, attachments, the model catalogue and git
    {Execucao::ui,
     {"anexo_da_area_de_transferencia", "anexo_desfazer", "limites_config_ler", "limites_config_salvar",
      "missao_anexar_da_area_de_transferencia"}},
    {Execucao::tarefa,
     {"abrir_no_chrome", "anexar_arquivos", "anexar_ultimo_print", "catalogo_lido_em", "git_resumo",
      "limites_atualizar", "limites_ler", "medidor_resumo", "missao_anexar", "navegador_do_painel", "navegador_ler",
      "navegador_salvar"}},
};

std::string_view nome_de(Execucao e) {
  switch (e) {
    case Execucao::ui: return "the UI thread";
    case Execucao::tarefa: return "the task pool";
    case Execucao::bloqueante: return "the blocking pool";
  }
  std::unreachable();
}

TEST(TabelaDeComandos, EachCommandRunsWhereItsListSays) {
  std::map<std::string_view, Execucao> esperado;
  for (const auto& grupo : kGrupos) {
    for (const auto nome : grupo.nomes) {
      EXPECT_TRUE(esperado.emplace(nome, grupo.execucao).second) << "listed twice: " << nome;
    }
  }
  for (const auto& c : tabela_de_comandos()) {
    const auto found = esperado.find(c.nome);
    if (found == esperado.end()) {
      ADD_FAILURE() << c.nome << " is in the table but not in the list";
      continue;
    }
    EXPECT_EQ(nome_de(c.execucao), nome_de(found->second)) << c.nome;
    esperado.erase(found);
  }
  for (const auto& [nome, execucao] : esperado) {
    ADD_FAILURE() << nome << " runs on " << nome_de(execucao) << " by the list but is not in the table";
  }
}

}  // namespace
}  // namespace morvik::comandos
