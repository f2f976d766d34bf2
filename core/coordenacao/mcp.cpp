/*
 * Answers JSON-RPC 2.0 requests that arrive one per line on a stream, writing one line of JSON for
 * each reply. mcp_stdio_loop cleans a line and passes it to serve_mission_mcp, which checks the
 * envelope and picks the method; a tools/call goes on to chamar_ferramenta_mcp, which finds out
 * the calling task and reads or writes the mission's board. Malformed requests and unknown methods
 * become JSON-RPC errors, while a tool that cannot do its work still gives a normal result, marked
 * "isError". Only a stream failure ends the loop with an error.
 */
#include "core/coordenacao/mcp.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/json.hpp"
#include "core/base/utf8.hpp"
#include "core/coordenacao/entrada.hpp"
#include "core/coordenacao/identidade.hpp"
#include "core/coordenacao/linhas.hpp"
#include "core/coordenacao/textos.hpp"

namespace morvik::coordenacao {
namespace {

using Json = nlohmann::json;

// Offered when the client sends no "protocolVersion" or one that is not a string; a string is
// echoed as it came.
constexpr const char* kVersaoPadrao = "2024-11-05";

// A member of `params` when it is an object; nothing otherwise.
const Json* membro(const Json& valor, const char* chave) {
  // The pointer returned lies inside `valor`, so it must not outlive it. A null `valor` has no
  // members either, which lets callers pass absent params on without a check.
  if (!valor.is_object()) return nullptr;
  const auto it = valor.find(chave);
  return it == valor.end() ? nullptr : &*it;
}

// "isError" is left out on success rather than set to false, and the transcripts in the tests
// depend on that.
Json resultado_da_ferramenta(std::string texto, bool falhou) {
  Json result = {{"content", Json::array({{{"type", "text"}, {"text", std::move(texto)}}})}};
  if (falhou) result["isError"] = true;
  return result;
}

Json resultado_da_ferramenta(Resultado<std::string> texto) {
  if (!texto) return resultado_da_ferramenta(std::move(texto.error().texto), true);
  return resultado_da_ferramenta(std::move(*texto), false);
}

// Json::object() is spelled out because a default Json would be written as null, not as {}.
Json schema_sem_argumentos() { return {{"type", "object"}, {"properties", Json::object()}}; }

// No version is refused: "2025-03-26" comes back unchanged, while the number 5 gets the default.
Json initialize_result(const Json& params) {
  const Json* versao = membro(params, "protocolVersion");
  return {{"protocolVersion", versao != nullptr && versao->is_string() ? *versao : Json(kVersaoPadrao)},
          {"capabilities", {{"tools", Json::object()}}},
          {"serverInfo", {{"name", "morvik-missao"}, {"version", "0.1.0"}}}};
}

}  // namespace

// `id` is null when the message was too broken to have one read from it.
Json erro_mcp(const Json& id, int codigo, std::string_view mensagem) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", codigo}, {"message", std::string(mensagem)}}}};
}

Json ferramentas_mcp() {
  const std::string recursos_descricao =
      std::string(tr("Lista os recursos compartilhados da missão, quem está usando cada um e a fila. Para usar um "
                     "recurso, rode no terminal: morvik vez <recurso> -- <comando>.",
                     "Lists the mission's shared resources, who is using each one and the queue. To use a resource, "
                     "run in the terminal: morvik vez <resource> -- <command>.")) +
      " " + conselho_de_shell();
  // These names must match those compared in chamar_ferramenta_mcp. The texts go through tr on
  // each call, so the list follows the language in force at that moment.
  return Json::array({
      {{"name", "quadro_ler"},
       {"description", tr("Mostra o que cada tarefa desta missão está fazendo agora, os recursos em uso e os avisos "
                          "do autor.",
                          "Shows what each task in this mission is doing right now, the resources in use and the "
                          "author's notices.")},
       {"inputSchema", schema_sem_argumentos()}},
      {{"name", "quadro_escrever"},
       {"description", tr("Deixa uma linha sua no quadro da missão, para as outras tarefas lerem (até 200 caracteres; "
                          "texto vazio apaga).",
                          "Leaves a line of yours on the mission board for the other tasks to read (up to 200 "
                          "characters; empty text clears it).")},
       {"inputSchema",
        {{"type", "object"},
         {"properties",
          {{"texto",
            {{"type", "string"}, {"description", tr("A linha; vazia apaga.", "The line; empty clears it.")}}}}},
         {"required", Json::array({"texto"})}}}},
      {{"name", "recursos"}, {"description", recursos_descricao}, {"inputSchema", schema_sem_argumentos()}},
  });
}

Json chamar_ferramenta_mcp(const Json& params) {
  const Json* nome_valor = membro(params, "name");
  const std::string nome = nome_valor != nullptr && nome_valor->is_string() ? nome_valor->get<std::string>() : "";
  // The write at the end of this function has no name test of its own: whatever passes here and is
  // not handled by a branch above it is taken for quadro_escrever. A new tool needs its own branch
  // as well as a place in this condition.
  const bool conhecida = nome == "quadro_ler" || nome == "quadro_escrever" || nome == "recursos";
  if (!conhecida) {
    return resultado_da_ferramenta(
        fmt::format(fmt::runtime(tr("ferramenta desconhecida: {}", "unknown tool: {}")), nome), true);
  }
  // Looked up after the name, so an unknown tool is reported as unknown even outside a mission
  // task.
  const auto identidade = identidade_da_tarefa();
  if (!identidade) {
    return resultado_da_ferramenta(tr("morvik quadro só funciona dentro de uma tarefa de missão do Morvik",
                                      "morvik quadro only works inside a Morvik mission task"),
                                   true);
  }
  if (nome == "quadro_ler") {
    // Task 0 is the consolidation, which may read the board but is no task on it, so no caller is
    // passed.
    const auto chamador = identidade->tarefa != 0 ? std::optional(identidade->tarefa) : std::nullopt;
    return resultado_da_ferramenta(
        texto_do_quadro(identidade->projeto, identidade->missao, chamador, agora_em_segundos(), config_da_vez()));
  }
  if (nome == "recursos") {
    return resultado_da_ferramenta(
        texto_dos_recursos(identidade->projeto, identidade->missao, agora_em_segundos(), config_da_vez()));
  }
  // Missing "arguments", "arguments" that is not an object and a "texto" of another type all end
  // in the same message. This comes before the task 0 check, so a consolidation that sends no text
  // hears about the argument first.
  const Json* argumentos = membro(params, "arguments");
  const Json* texto = argumentos != nullptr ? membro(*argumentos, "texto") : nullptr;
  if (texto == nullptr || !texto->is_string()) {
    return resultado_da_ferramenta(tr("o argumento \"texto\" é obrigatório e precisa ser um texto",
                                      "the \"texto\" argument is required and must be a string"),
                                   true);
  }
  if (identidade->tarefa == 0) {
    return resultado_da_ferramenta(
        tr("a consolidação não tem linha no quadro", "the consolidation has no line on the board"), true);
  }
  const auto gravada = gravar_linha_da_tarefa(identidade->projeto, identidade->missao, identidade->tarefa,
                                              texto->get_ref<const std::string&>());
  if (!gravada) {
    return resultado_da_ferramenta(
        fmt::format(fmt::runtime(tr("não foi possível gravar a linha: {}", "could not save the line: {}")),
                    gravada.error().texto),
        true);
  }
  // The reply shows the line as it was stored, which may differ from the text sent; empty means
  // that the line was removed.
  if (gravada->empty()) return resultado_da_ferramenta(tr("Linha apagada.", "Line cleared."), false);
  return resultado_da_ferramenta(fmt::format(fmt::runtime(tr("Linha gravada: {}", "Line saved: {}")), *gravada), false);
}

std::optional<Json> serve_mission_mcp(std::string_view mensagem) {
  const auto valor = json::parse(mensagem);
  if (!valor) return erro_mcp(nullptr, -32700, "parse error");
  // A batch is not supported: an array such as [] gets a single error with a null id.
  if (!valor->is_object()) return erro_mcp(nullptr, -32600, "invalid request");
  const auto id_it = valor->find("id");
  // Checked before the method, so a message without "id" gets no reply even when its method is
  // invalid. An "id" of null counts as present and is answered.
  if (id_it == valor->end()) return std::nullopt;
  const Json id = *id_it;
  const Json* params_valor = membro(*valor, "params");
  // With params absent, tools/call finds no name and answers "unknown tool: " followed by nothing.
  const Json params = params_valor != nullptr ? *params_valor : Json(nullptr);
  const Json* metodo = membro(*valor, "method");
  if (metodo == nullptr || !metodo->is_string()) return erro_mcp(id, -32600, "invalid request");
  const auto& nome = metodo->get_ref<const std::string&>();
  Json result;
  if (nome == "initialize") {
    result = initialize_result(params);
  } else if (nome == "ping") {
    result = Json::object();
  } else if (nome == "tools/list") {
    result = {{"tools", ferramentas_mcp()}};
  } else if (nome == "tools/call") {
    result = chamar_ferramenta_mcp(params);
  } else {
    return erro_mcp(id, -32601, "method not found");
  }
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

Resultado<void> mcp_stdio_loop(std::istream& in, std::ostream& out) {
  while (true) {
    std::string bytes;
    std::getline(in, bytes);
    if (in.bad()) return falha(std::strerror(EIO));
    // Noted before the line is served: a last line without a line feed sets eof and still carries
    // bytes, so it must be answered before the loop ends.
    const bool fim = in.eof();
    if (bytes.empty() && fim) return {};
    // Stray bytes are replaced before parsing, so an invalid byte inside a string does not cost
    // the whole message a parse error.
    const std::string texto = utf8_lossy(bytes);
    const auto linha = trim_unicode_whitespace(texto);
    // Blank lines are skipped in silence; parsed, they would each draw a -32700.
    if (!linha.empty()) {
      if (const auto resposta = serve_mission_mcp(linha)) {
        out << json::to_text(*resposta) << '\n';
        // A client may wait for this reply before it sends anything more, so the reply cannot stay
        // in the buffer. Flushing also brings a failed write to light for the check below.
        out.flush();
        if (!out) return falha(std::strerror(EIO));
      }
    }
    if (fim) return {};
  }
}

}  // namespace morvik::coordenacao
