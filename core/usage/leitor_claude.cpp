#include "core/usage/leitor_claude.hpp"

#include "core/usage/membros_json.hpp"
#include "core/usage/rfc3339.hpp"

namespace morvik::usage {
namespace {

// Named apart: every reader calls its members by the same short names.
namespace membros_claude {

enum Member : std::size_t { id, model, usage, input, output, cache_read, cache_creation, cwd, timestamp };

const MemberPaths& paths() {
  static const MemberPaths p{"/message/id",
                             "/message/model",
                             "/message/usage",
                             "/message/usage/input_tokens",
                             "/message/usage/output_tokens",
                             "/message/usage/cache_read_input_tokens",
                             "/message/usage/cache_creation_input_tokens",
                             "/cwd",
                             "/timestamp"};
  return p;
}

}  // namespace membros_claude

}  // namespace

bool is_blank_line(std::string_view line) { return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

std::vector<store::UsoTokenRow> ler_tokens_claude(std::string_view linhas) {
  using namespace membros_claude;
  std::vector<store::UsoTokenRow> out;
  PickedMembers m;
  for_each_line(linhas, [&](std::string_view line) {
    if (is_blank_line(line) || !pick_members(line, paths(), m)) return;
    auto message_id = m.text(id);
    if (!message_id || !m.exists(usage)) return;
    store::UsoTokenRow row;
    row.chave = "claude:" + *message_id;
    row.fonte = "claude";
    row.provedor = "claude";
    row.modelo = m.text(model).value_or("");
    row.cwd = m.text(cwd).value_or("");
    const auto when = m.text(timestamp);
    row.quando = when ? ms_de_rfc3339(*when) : 0;
    row.entrada = m.count(input);
    row.saida = m.count(output);
    row.cache_lido = m.count(cache_read);
    row.cache_escrito = m.count(cache_creation);
    out.push_back(std::move(row));
  });
  return out;
}

}  // namespace morvik::usage
