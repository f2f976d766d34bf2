#include "core/usage/fontes.hpp"

#include <sys/stat.h>

#include <set>
#include <utility>

#include "core/base/utf8.hpp"
#include "core/plataforma/pastas.hpp"

namespace morvik::usage {
namespace {

namespace fs = std::filesystem;

using FolderId = std::pair<dev_t, ino_t>;

void walk(const fs::path& pasta, const std::function<bool(std::string_view)>& filtro, std::set<FolderId>& open,
          std::vector<fs::path>& out) {
  struct stat info {};
  if (::stat(pasta.c_str(), &info) != 0) return;
  const FolderId id{info.st_dev, info.st_ino};
  if (!open.insert(id).second) return;  // a link back into the walk's own chain
  std::error_code ec;
  fs::directory_iterator it(pasta, ec);
  if (!ec) {
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::path entrada = pasta / it->path().filename();
      std::error_code kind_error;
      if (fs::is_directory(entrada, kind_error)) {
        walk(entrada, filtro, open, out);
        continue;
      }
      const fs::path nome_path = entrada.filename();
      const std::string& nome = nome_path.native();
      if (is_valid_utf8(nome) && filtro(nome)) out.push_back(entrada);
    }
  }
  open.erase(id);
}

}  // namespace

FontesUso caminhos_dados_agentes() {
  const fs::path base = plataforma::home_dir().value_or(fs::path{});
  const auto under = [&base](const char* relative) { return base.empty() ? fs::path(relative) : base / relative; };
  return {under(".claude/projects"), under(".codex/sessions"), under(".local/share/opencode/opencode.db")};
}

bool e_log_claude(std::string_view nome) { return nome.ends_with(".jsonl"); }

bool e_log_codex(std::string_view nome) {
  return nome.size() >= 8 && nome.starts_with("rollout-") && nome.ends_with(".jsonl");
}

std::vector<fs::path> listar_logs(const fs::path& pasta, const std::function<bool(std::string_view)>& filtro) {
  std::vector<fs::path> out;
  std::set<FolderId> open;
  walk(pasta, filtro, open, out);
  return out;
}

std::string texto_do_caminho(const fs::path& caminho) { return utf8_lossy(caminho.native()); }

}  // namespace morvik::usage
