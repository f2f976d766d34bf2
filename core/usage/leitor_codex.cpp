#include "core/usage/leitor_codex.hpp"

#include <utility>

#include <fmt/format.h>

#include "core/usage/leitor_claude.hpp"
#include "core/usage/membros_json.hpp"
#include "core/usage/rfc3339.hpp"

namespace morvik::usage {
namespace {

// Named apart: every reader calls its members by the same short names.
namespace membros_codex {

enum Member : std::size_t {
  type,
  payload_cwd,
  payload_model,
  payload_type,
  last_usage,
  input,
  cached_input,
  output,
  cache_write,
  total_usage,
  timestamp,
  record_usage,
  record_input,
  record_cached_input,
  record_output,
  record_cache_write,
  record_thread_usage,
  record_response,
};

const MemberPaths& paths() {
  static const MemberPaths p{"/type",
                             "/payload/cwd",
                             "/payload/model",
                             "/payload/type",
                             "/payload/info/last_token_usage",
                             "/payload/info/last_token_usage/input_tokens",
                             "/payload/info/last_token_usage/cached_input_tokens",
                             "/payload/info/last_token_usage/output_tokens",
                             "/payload/info/last_token_usage/cache_write_input_tokens",
                             "/payload/info/total_token_usage",
                             "/timestamp",
                             "/payload/usage",
                             "/payload/usage/input_tokens",
                             "/payload/usage/cached_input_tokens",
                             "/payload/usage/output_tokens",
                             "/payload/usage/cache_write_input_tokens",
                             "/payload/thread_token_usage",
                             "/payload/response_id"};
  return p;
}

}  // namespace membros_codex

}  // namespace

std::string texto_json(const nlohmann::json& valor) {
  json::Writer writer;
  writer.value(valor);
  return writer.take();
}

std::string escrever_contexto_codex(const ContextoCodex& contexto) { return json::to_text(contexto); }

Resultado<ContextoCodex> ler_contexto_codex(std::string_view texto) { return json::from_text<ContextoCodex>(texto); }

LeituraCodex ler_tokens_codex(std::string_view linhas, std::string_view caminho, ContextoCodex& contexto) {
  using namespace membros_codex;
  LeituraCodex out;
  const std::uint64_t base = contexto.linhas;
  PickedMembers m;
  // The thread's total a line gives, as compact text. Never none in practice:
  // the line as a whole was valid JSON.
  auto total_of = [&](Member total_member) -> std::optional<std::string> {
    auto total = json::parse(*m[total_member]);
    if (!total) return std::nullopt;
    return texto_json(*total);
  };
  auto add_row = [&](std::uint64_t index, Member in, Member cached_in, Member out_tokens, Member cache_write) {
    store::UsoTokenRow row;
    row.chave = fmt::format("{}:{}", caminho, index);
    row.fonte = "codex";
    row.provedor = "codex";
    row.modelo = contexto.modelo;
    row.cwd = contexto.cwd;
    const auto when = m.text(timestamp);
    row.quando = when ? ms_de_rfc3339(*when) : 0;
    row.cache_lido = m.count(cached_in);
    row.entrada =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(m.count(in)) - static_cast<std::uint64_t>(row.cache_lido));
    row.saida = m.count(out_tokens);
    row.cache_escrito = m.count(cache_write);
    out.registros.push_back(std::move(row));
  };
  for_each_line(linhas, [&](std::string_view line) {
    const std::uint64_t index = base + out.linhas++;
    if (is_blank_line(line) || !pick_members(line, paths(), m)) return;
    const auto kind = m.text(type);
    if (!kind) return;
    if (*kind == "session_meta" || *kind == "turn_context") {
      if (auto cwd = m.text(payload_cwd)) contexto.cwd = std::move(*cwd);
      if (*kind == "turn_context") {
        if (auto model = m.text(payload_model)) contexto.modelo = std::move(*model);
      }
      return;
    }
    // Codex records each response's usage as soon as the response ends, and
    // repeats it in a token_count event only after the tools it asked for
    // ran, which an agent closed meanwhile never writes. The record counts.
    // The event names no response, but the next response's record comes only
    // after it: the first event after a record repeats that record's
    // response, whatever counts and totals it gives (its shape may differ).
    if (*kind == "token_usage_record") {
      if (!m.exists(record_usage)) return;
      if (m.exists(record_thread_usage)) {
        auto total = total_of(record_thread_usage);
        if (!total) return;
        contexto.ultimo_total = std::move(total);
      }
      add_row(index, record_input, record_cached_input, record_output, record_cache_write);
      contexto.resposta_pendente = m.text(record_response).value_or("");
      return;
    }
    if (*kind != "event_msg" || m.text(payload_type) != "token_count" || !m.exists(last_usage)) return;
    const bool repeats_record = std::exchange(contexto.resposta_pendente, std::nullopt).has_value();
    if (m.exists(total_usage)) {
      auto total = total_of(total_usage);
      if (!total) return;
      const bool repeats_total = total == contexto.ultimo_total;
      contexto.ultimo_total = std::move(total);
      if (repeats_total) return;  // the previous total repeated
    }
    if (!repeats_record) add_row(index, input, cached_input, output, cache_write);
  });
  return out;
}

}  // namespace morvik::usage
