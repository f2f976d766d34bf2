#include "desktop/comandos/tabela.hpp"

#include <algorithm>
#include <array>

namespace morvik::comandos {
namespace {

constexpr Execucao ui = Execucao::ui;
constexpr Execucao tarefa = Execucao::tarefa;
constexpr Execucao bloqueante = Execucao::bloqueante;

constexpr std::array<ComandoDaTabela, 121> kComandos{{
    // projects, the workspace, settings and sharing
    {"activate_project", ui}, {"close_project", ui}, {"compartilhar_abrir", ui}, {"compartilhar_fechar", ui},
    {"compartilhar_paineis", ui}, {"modo_teste", ui}, {"open_in_finder", ui}, {"open_in_vscode", ui},
    {"open_in_vscode_path", ui}, {"open_project", ui}, {"paths_resolve", ui}, {"plataforma", ui},
    {"project_rename", ui}, {"recursos", ui}, {"settings_get", ui}, {"settings_set", ui}, {"tabs_reorder", ui},
    {"tempo_ler", ui}, {"tempo_registrar", ui}, {"workspace", ui},
    // panes, layouts and terminals
    {"agent_states", ui}, {"layout_close", ui}, {"layout_novo_bloco", ui}, {"layout_set_ratio", ui},
    {"layout_split", ui}, {"pane_history", ui}, {"pane_send", ui}, {"pane_set_agent", ui}, {"pty_kill", ui},
    {"pty_resize", ui}, {"pty_spawn", ui}, {"pty_write", ui},
    // mission execution and tasks
    {"task_retry", ui}, {"missao_aceite_final", tarefa}, {"missao_branches_destino", tarefa},
    {"missao_consolidacao_ajuste", tarefa}, {"missao_consolidar", tarefa}, {"missao_destino_levar", tarefa},
    {"missao_destino_novo", tarefa}, {"missao_rodar_aceite_final", tarefa}, {"missao_tarefa_aceite", tarefa},
    {"mission_avisar", tarefa}, {"mission_back_to_review", tarefa}, {"mission_cleanup", tarefa},
    {"mission_conflict_abort", tarefa}, {"mission_conflict_continue", tarefa}, {"mission_diff", tarefa},
    {"mission_diff_file", tarefa}, {"mission_execute", tarefa}, {"mission_integrate", tarefa},
    {"mission_merge_final", tarefa}, {"mission_seguir_uso", tarefa}, {"mission_trocar_agente", tarefa},
    {"task_approve", tarefa}, {"task_diff", tarefa}, {"task_diff_file", tarefa}, {"task_discard", tarefa},
    {"task_mark_ready", tarefa}, {"task_request_changes", tarefa}, {"task_run_acceptance", tarefa},
    {"task_unapprove", tarefa},
    // mission planning and the maestro's settings
    {"mission_can_start", ui}, {"mission_close_tab", ui}, {"mission_new", ui}, {"mission_plan", ui},
    {"mission_replan", ui}, {"mission_save_plan", ui}, {"missions", ui}, {"maestro_config_ler", tarefa},
    {"maestro_config_restaurar", tarefa}, {"maestro_config_salvar_global", tarefa},
    {"maestro_config_salvar_projeto", tarefa},
    // onboarding and assistants
    {"assistente_encerrar", ui}, {"assistente_executar", ui}, {"assistentes_listar", ui},
    {"chrome_disponivel", ui}, {"exemplo_criar", ui}, {"introducao_concluir", ui}, {"introducao_estado", ui},
    {"projetos_recentes", ui},
    // usage prices, billing and the usage report
    {"uso_config", ui}, {"uso_config_salvar", ui}, {"uso_cotacao_salvar", ui}, {"uso_preco_salvar", ui},
    {"uso_precos", ui}, {"uso_ingerir", bloqueante}, {"uso_relatorio", bloqueante},
    // dictation
    {"ditado_cancelar_trecho", tarefa}, {"ditado_fechar_trecho", tarefa}, {"ditado_iniciar", tarefa},
    {"ditado_modelo", tarefa}, {"ditado_modelo_apagar", tarefa}, {"ditado_modelo_baixar", tarefa},
    {"ditado_parar", tarefa}, {"projeto_ditado_ler", tarefa}, {"projeto_ditado_salvar", tarefa},
    // diagnostics
    {"diagnostico_coletar", bloqueante}, {"diagnostico_encerrar", bloqueante}, {"diagnostico_texto", bloqueante},
    // updates
    {"atualizacao_estado", tarefa}, {"atualizacao_instalar", tarefa},
    // the meter and start-up items
    {"abrir_itens_de_inicio", bloqueante}, {"medidor_estado", bloqueante}, {"medidor_set", bloqueante},
    // limits, browser tools, attachments, the model catalogue and git
    {"anexo_da_area_de_transferencia", ui}, {"anexo_desfazer", ui}, {"limites_config_ler", ui},
    {"limites_config_salvar", ui}, {"missao_anexar_da_area_de_transferencia", ui}, {"abrir_no_chrome", tarefa},
    {"anexar_arquivos", tarefa}, {"anexar_ultimo_print", tarefa}, {"catalogo_lido_em", tarefa},
    {"git_resumo", tarefa}, {"limites_atualizar", tarefa}, {"limites_ler", tarefa}, {"medidor_resumo", tarefa},
    {"missao_anexar", tarefa}, {"navegador_do_painel", tarefa}, {"navegador_ler", tarefa},
    {"navegador_salvar", tarefa},
}};

constexpr bool shorter(const ComandoDaTabela& a, const ComandoDaTabela& b) { return a.nome.size() < b.nome.size(); }

constexpr std::array<ComandoDaTabela, 121> by_length() {
  auto sorted = kComandos;
  std::sort(sorted.begin(), sorted.end(), [](const ComandoDaTabela& a, const ComandoDaTabela& b) {
    return a.nome.size() != b.nome.size() ? a.nome.size() < b.nome.size() : a.nome < b.nome;
  });
  return sorted;
}

constexpr auto kPorTamanho = by_length();

}  // namespace

std::span<const ComandoDaTabela> tabela_de_comandos() { return kPorTamanho; }

const ComandoDaTabela* procurar_comando(std::string_view nome) {
  const ComandoDaTabela probe{nome, Execucao::ui};
  const auto [first, last] = std::equal_range(kPorTamanho.begin(), kPorTamanho.end(), probe, shorter);
  for (auto it = first; it != last; ++it) {
    if (it->nome == nome) return &*it;
  }
  return nullptr;
}

}  // namespace morvik::comandos
