#include "core/usage/leitor_claude.hpp"

#include "core/usage/membros_json.hpp"
#include "core/usage/rfc3339.hpp"
#include "core/usage/varredura_claude.hpp"

namespace morvik::usage {

bool is_blank_line(std::string_view line) { return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

std::vector<store::UsoTokenRow> ler_tokens_claude(std::string_view linhas) {
  std::vector<store::UsoTokenRow> out;
  PickedMembers m;
  for_each_line(linhas, [&](std::string_view line) {
    if (is_blank_line(line)) return;
    if (!varrer_linha_claude(line, m) && !pick_members(line, caminhos_claude(), m)) return;
    auto message_id = m.text(claude_id);
    if (!message_id || !m.exists(claude_usage)) return;
    store::UsoTokenRow row;
    row.chave = "claude:" + *message_id;
    row.fonte = "claude";
    row.provedor = "claude";
    row.modelo = m.text(claude_model).value_or("");
    row.cwd = m.text(claude_cwd).value_or("");
    const auto when = m.text(claude_timestamp);
    row.quando = when ? ms_de_rfc3339(*when) : 0;
    row.entrada = m.count(claude_input);
    row.saida = m.count(claude_output);
    row.cache_lido = m.count(claude_cache_read);
    row.cache_escrito = m.count(claude_cache_creation);
    out.push_back(std::move(row));
  });
  return out;
}

}  // namespace morvik::usage
