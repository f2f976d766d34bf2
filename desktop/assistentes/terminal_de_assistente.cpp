#include "desktop/assistentes/terminal_de_assistente.hpp"

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/agents/assistentes.hpp"
#include "core/agents/launch.hpp"
#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/base/json_record.hpp"
#include "core/base/utf8.hpp"
#include "core/plataforma/ambiente.hpp"
#include "core/plataforma/pastas.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/limites/limites_state.hpp"
#include "desktop/paineis/lancamento.hpp"

namespace morvik::assistentes {
namespace {

// The pane that shows the run and the folder it runs in, which the page names
// beside the assistant's own question about it.
struct TerminalDeAssistente {
  std::string pane;
  std::string pasta;
};

}  // namespace
}  // namespace morvik::assistentes

template <>
struct morvik::json::Record<morvik::assistentes::TerminalDeAssistente> {
  using T = morvik::assistentes::TerminalDeAssistente;
  static constexpr std::string_view name = "TerminalDeAssistente";
  static constexpr auto fields = std::tuple{json::required("pane", &T::pane), json::required("pasta", &T::pasta)};
};

namespace morvik::assistentes {
namespace {

constexpr std::string_view kPrefixo = "assistente-";
// Tall enough for a whole question of the assistant (Claude Code's folder
// question takes about twenty rows), as the page shows it.
constexpr std::uint16_t kColunas = 80;
constexpr std::uint16_t kLinhas = 24;

Erro com_argumento(const char* pt, const char* en, std::string_view argumento) {
  return Erro{fmt::format(fmt::runtime(tr(pt, en)), argumento)};
}

struct Programa {
  std::string nome;
  std::vector<std::string> args;
  bool na_pasta_do_medidor = false;
  // The assistant's own program is let quit by itself when its run is ended.
  std::chrono::milliseconds hang_up_grace{0};
};

Programa de(std::string_view nome, const std::vector<std::string_view>& args) {
  Programa p;
  p.nome = nome;
  p.args.assign(args.begin(), args.end());
  return p;
}

// Only Claude Code and Antigravity ask, on their first start in a folder,
// whether to trust it; the meter runs them there.
bool pergunta_pela_pasta(const agents::AssistantInfo& a) { return a.id == "claude" || a.id == "antigravity"; }

Resultado<Programa> programa_da_acao(const agents::AssistantInfo& a, const std::string& acao) {
  if (acao == "entrar") {
    auto p = de(a.login_program, a.login_args);
    p.hang_up_grace = agents::agent_hang_up_grace(a.kind);
    return p;
  }
  if (acao == "confiar") {
    if (!pergunta_pela_pasta(a)) {
      return std::unexpected(
          com_argumento("{} não tem pasta para confirmar", "{} has no folder to confirm", a.display_name));
    }
    auto p = de(a.login_program, a.login_args);
    p.na_pasta_do_medidor = true;
    p.hang_up_grace = agents::agent_hang_up_grace(a.kind);
    return p;
  }
  if (acao == "instalar") {
    if (!a.install) {
      return std::unexpected(
          com_argumento("{} não tem instalação automática", "{} has no automatic installation", a.display_name));
    }
    return de(a.install->program, a.install->args);
  }
  return std::unexpected(com_argumento("ação desconhecida: {}", "unknown action: {}", acao));
}

Resultado<std::filesystem::path> pasta_de_trabalho(const Programa& p, const limites::LimitesState& lim) {
  if (p.na_pasta_do_medidor) {
    std::error_code erro;
    std::filesystem::create_directories(lim.pasta_sonda, erro);
    if (erro) {
      return std::unexpected(com_argumento("Não consegui criar a pasta do medidor: {}",
                                           "Could not create the meter folder: {}", erro_io_para_texto(erro)));
    }
    return lim.pasta_sonda;
  }
  auto home = plataforma::home_dir();
  if (!home) return falha(tr("pasta do usuário desconhecida", "user folder not found"));
  return *home;
}

Resultado<TerminalDeAssistente> assistente_executar(estado::AppState& st, limites::LimitesState& lim,
                                                    const std::string& id, const std::string& acao) {
  const auto* assistente = agents::find_assistant(id);
  if (assistente == nullptr)
    return std::unexpected(com_argumento("assistente desconhecido: {}", "unknown assistant: {}", id));
  auto programa = programa_da_acao(*assistente, acao);
  if (!programa) return std::unexpected(programa.error());

  std::string pane = fmt::format("{}{}-{}", kPrefixo, id, acao);
  auto pasta = pasta_de_trabalho(*programa, lim);
  if (!pasta) return std::unexpected(pasta.error());
  TerminalDeAssistente resposta{pane, utf8_lossy(pasta->native())};
  if (st.pty.terminal_exists(pane)) return resposta;

  // A program installed a moment ago (npm, or the assistant itself) is on the
  // path only as the system reads it now.
  pty::PtySpawnRequest pedido;
  pedido.cwd = std::move(*pasta);
  pedido.command = pty::PtyCommand{programa->nome, std::move(programa->args)};
  pedido.env = {{"PATH", plataforma::refresh_path_from_registry()}};
  pedido.cols = kColunas;
  pedido.rows = kLinhas;
  pedido.hang_up_grace = programa->hang_up_grace;
  // Marked before the spawn: a run that ends at once is still kept for the page.
  st.assistant_runs.starting(pane);
  auto iniciado = st.pty.spawn_terminal(pane, std::move(pedido));
  if (iniciado) {
    paineis::register_pane_child(st, pane);
    return resposta;
  }
  if (iniciado.error().kind() == pty::PtyError::Kind::already_running) return resposta;
  st.assistant_runs.forget(pane);
  switch (iniciado.error().kind()) {
    case pty::PtyError::Kind::not_found:
      return std::unexpected(com_argumento("Não encontrei \"{}\" neste computador.",
                                           "Could not find \"{}\" on this computer.", programa->nome));
    default: return std::unexpected(iniciado.error().to_erro());
  }
}

Resultado<void> assistente_encerrar(estado::AppState& st, const std::string& pane) {
  if (!pane.starts_with(kPrefixo)) return falha(tr("painel não é de assistente", "pane is not an assistant pane"));
  st.pty.kill_terminal(pane);
  st.assistant_runs.forget(pane);
  return {};
}

}  // namespace

void registrar_comandos_de_terminal_de_assistente(comandos::Comandos& c) {
  using comandos::arg;
  using comandos::estado;
  c.add("assistente_executar", assistente_executar, estado<estado::AppState>(), estado<limites::LimitesState>("lim"),
        arg<std::string>("id"), arg<std::string>("acao"));
  c.add("assistente_encerrar", assistente_encerrar, estado<estado::AppState>(), arg<std::string>("pane"));
}

}  // namespace morvik::assistentes
