/*
 * Locates the agents' usage records under the home folder and lists the logs there whose names
 * pass a filter, with paths turned into text for use as keys.
 */
#include "core/usage/fontes.hpp"

#include "core/base/utf8.hpp"
#include "core/base/walk_files.hpp"
#include "core/plataforma/pastas.hpp"

namespace morvik::usage {
namespace fs = std::filesystem;

FontesUso caminhos_dados_agentes() {
  const fs::path base = plataforma::home_dir().value_or(fs::path{});
  // Joining happens only with a home folder; otherwise the relative text is used as it stands.
  const auto under = [&base](const char* relative) { return base.empty() ? fs::path(relative) : base / relative; };
  return {under(".claude/projects"), under(".codex/sessions"), under(".local/share/opencode/opencode.db")};
}

bool e_log_claude(std::string_view nome) { return nome.ends_with(".jsonl"); }

bool e_log_codex(std::string_view nome) {
  return nome.size() >= 8 && nome.starts_with("rollout-") && nome.ends_with(".jsonl");
}

std::vector<fs::path> listar_logs(const fs::path& pasta, std::size_t niveis,
                                  const std::function<bool(std::string_view)>& filtro) {
  std::vector<fs::path> out;
  walk_files(pasta, niveis, [&](const fs::path& entrada) {
    const std::string nome = entrada.filename().native();
    // Validity is checked first, so the filter sees only valid UTF-8 names.
    if (is_valid_utf8(nome) && filtro(nome)) out.push_back(entrada);
  });
  return out;
}

std::string texto_do_caminho(const fs::path& caminho) { return utf8_lossy(caminho.native()); }

}  // namespace morvik::usage
