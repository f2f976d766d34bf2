#include "desktop/contrato/contrato.hpp"

#include <algorithm>
#include <vector>

#include "core/base/json_ts.hpp"

namespace morvik::contrato {

Resultado<std::string> contrato_ts(const comandos::Comandos& comandos, std::span<const EventoDoContrato> eventos,
                                   std::span<const RecusaReconhecida> recusas) {
  std::vector<std::string_view> nomes;
  for (const auto& comando : comandos::tabela_de_comandos()) nomes.push_back(comando.nome);
  std::sort(nomes.begin(), nomes.end());

  json::TiposTs tipos;
  std::string linhas;
  for (const auto nome : nomes) {
    const comandos::Assinatura* assinatura = comandos.assinatura(nome);
    if (assinatura == nullptr) return falha("command without a body: " + std::string(nome));
    std::vector<std::string> argumentos;
    std::string resposta;
    assinatura->tipos(tipos, argumentos, resposta);
    std::string args;
    for (std::size_t i = 0; i < argumentos.size(); ++i) {
      args += (i == 0 ? "{ " : "; ") + std::string(assinatura->chaves[i]) + ": " + argumentos[i];
    }
    args = args.empty() ? "Record<never, never>" : args + " }";
    linhas += "  " + std::string(nome) + ": { args: " + args + "; resposta: " + resposta + " };\n";
  }

  std::vector<EventoDoContrato> por_nome(eventos.begin(), eventos.end());
  std::sort(por_nome.begin(), por_nome.end(), [](const auto& a, const auto& b) { return a.nome < b.nome; });
  std::string linhas_de_eventos;
  for (const auto& evento : por_nome) {
    linhas_de_eventos += "  " + json::ts_literal(evento.nome) + ": " + evento.tipo(tipos) + ";\n";
  }

  std::string out =
      "// Generated from the registered commands by the contract test (desktop/contrato/contrato_test.cpp);\n"
      "// do not edit. scripts/contrato writes it again.\n";
  for (const auto& [nome, declaracao] : tipos.declaracoes()) out += "\n" + declaracao + "\n";
  out += "\n/** Each command's arguments, by the keys the page sends, and its answer. */\n";
  out += "export interface Comandos {\n";
  out += linhas;
  out += "}\n\nexport type NomeDeComando = keyof Comandos;\n";
  out += "\n/** What each event the back end emits carries. */\nexport interface Eventos {\n";
  out += linhas_de_eventos;
  out += "}\n";
  out += "\n/** The refusals the page recognises by their wording; `{}` holds what the text names. */\n";
  out += "export const RECUSAS = {\n";
  for (const auto& recusa : recusas) {
    out += "  " + std::string(recusa.nome) + ": { pt: " + json::ts_literal(recusa.texto.pt) +
           ", en: " + json::ts_literal(recusa.texto.en) + " },\n";
  }
  out += "} as const;\n";
  return out;
}

}  // namespace morvik::contrato
