/*
 * Turns Claude log lines into token rows, one pass over the text with a single PickedMembers
 * refilled line by line. A line goes first to a scanner made for these logs and, when that
 * declines it, to the general JSON picker; both fill the same member slots, so the code that
 * builds the row does not care which one ran.
 */
#include "core/usage/leitor_claude.hpp"

#include "core/usage/membros_json.hpp"
#include "core/usage/rfc3339.hpp"

namespace morvik::usage {
namespace {

constexpr std::string_view kPrefixoChave = "claude:";

// `prefix` and the text of member `i` into `out`, in one allocation at most;
// false (leaving `out` empty) when the member is not a string.
bool text_into(const PickedMembers& m, std::size_t i, std::string_view prefix, std::string& out) {
  if (const auto plain = m.plain_text(i)) {
    out.reserve(prefix.size() + plain->size());
    out.append(prefix).append(*plain);
    return true;
  }
  const auto escaped = m.text(i);
  if (!escaped) return false;
  out.append(prefix).append(*escaped);
  return true;
}

}  // namespace

// Form feed and vertical tab are not JSON white space, but a line of them alone could give no
// record either.
bool is_blank_line(std::string_view line) { return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

std::vector<store::UsoTokenRow> ler_tokens_claude(std::string_view linhas, Utf8 utf8) {
  std::vector<store::UsoTokenRow> out;
  PickedMembers m;
  for_each_line(linhas, [&](std::string_view line) {
    if (is_blank_line(line)) return;
    // The general picker runs when the scan returns false, and a line is dropped when both do.
    // After a failed scan `m` is read again only once pick_members has filled it.
    if (!varrer_linha_claude(line, m, utf8) && !pick_members(line, caminhos_claude(), m)) return;
    if (!m.exists(claude_usage)) return;
    store::UsoTokenRow row;
    // The key is what makes a row: an id msg_1 gives claude:msg_1, and without a text id there is
    // no row. The model and cwd below may be missing, so their results are ignored.
    if (!text_into(m, claude_id, kPrefixoChave, row.chave)) return;
    row.fonte = "claude";
    row.provedor = "claude";
    text_into(m, claude_model, {}, row.modelo);
    text_into(m, claude_cwd, {}, row.cwd);
    if (const auto when = m.plain_text(claude_timestamp)) {
      row.quando = ms_de_rfc3339(*when);
    } else if (const auto escaped = m.text(claude_timestamp)) {
      row.quando = ms_de_rfc3339(*escaped);
    }
    row.entrada = m.count(claude_input);
    row.saida = m.count(claude_output);
    row.cache_lido = m.count(claude_cache_read);
    row.cache_escrito = m.count(claude_cache_creation);
    out.push_back(std::move(row));
  });
  return out;
}

}  // namespace morvik::usage
