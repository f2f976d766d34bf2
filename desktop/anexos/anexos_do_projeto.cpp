/*
 * Copies files or a clipboard picture into an attachment folder and describes each copy for the
 * pane. Dropped files and clipboard files share one all-or-nothing routine; a picture is saved
 * straight from its bytes. The folder, the agent flag and the size limit come from the caller, and
 * the limit itself is read here from a stored setting.
 */
#include "desktop/anexos/anexos_do_projeto.hpp"

#include <charconv>
#include <chrono>

#include "core/anexos/nomes.hpp"
#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"

namespace morvik::anexos {
namespace {

constexpr std::uint64_t kMebibyte = 1024 * 1024;
constexpr std::uint64_t kDefaultMaxBytes = 50 * kMebibyte;

std::string_view trim_ascii(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// Only an image in an agent pane is marked as not deletable; any other file there, or an image in
// a plain shell, can be undone.
Anexo attachment_reference(const AnexoCopiado& copy, bool agent_pane) {
  return Anexo{
      .caminho = utf8_lossy(copy.caminho.native()),
      .nome = copy.nome,
      .bytes = copy.bytes,
      .imagem = copy.imagem,
      .referencia = quote_attachment_paths({copy.caminho}),
      .apagavel = !(agent_pane && copy.imagem),
  };
}

std::uint64_t attachment_max_bytes(estado::AppState& st) {
  const auto stored = st.store.lock()->get_app_state("anexo_max_mb");
  // Two cases fall back to the default here: the read failed, or no value is stored.
  if (!stored || !*stored) return kDefaultMaxBytes;
  auto text = trim_ascii(**stored);
  // `from_chars` takes no plus sign, so one is dropped first: ` +20 ` becomes 20 and then 20 *
  // 1048576 = 20971520 bytes.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t mb = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mb);
  // The whole text must be a number, so `1.5` and `20 MB` give the default. The upper bound,
  // 17592186044415, is the largest count whose product with a mebibyte still fits in 64 bits.
  if (error != std::errc{} || end != text.data() + text.size() || mb == 0 || mb > UINT64_MAX / kMebibyte) {
    return kDefaultMaxBytes;
  }
  return mb * kMebibyte;
}

Resultado<std::vector<Anexo>> copy_attachments_all_or_none(const PastaDeAnexos& folder,
                                                           const std::vector<std::string>& sources, bool agent_pane,
                                                           std::uint64_t limit) {
  std::vector<AnexoCopiado> copies;
  for (const auto& source : sources) {
    auto copy = copy_into_attachments(source, folder, std::chrono::system_clock::now(), limit);
    if (!copy) {
      // The failed copy is what the caller hears; a copy left behind is only clutter.
      for (const auto& made : copies) (void)folder.projeto.remover(folder.dentro / made.nome);
      return std::unexpected(copy.error());
    }
    copies.push_back(std::move(*copy));
  }
  // References are built only once every copy is made, so the caller gets the full list or an
  // error.
  std::vector<Anexo> attached;
  attached.reserve(copies.size());
  for (const auto& copy : copies) attached.push_back(attachment_reference(copy, agent_pane));
  return attached;
}

Resultado<std::vector<Anexo>> attach_clipboard_content(ClipboardContent content,
                                                       const std::function<Resultado<AttachmentTarget>()>& target,
                                                       std::uint64_t limit) {
  if (auto* files = std::get_if<clipboard::Files>(&content)) {
    // Answered before `target` is called, because finding the target can itself fail.
    if (files->paths.empty()) return std::vector<Anexo>{};
    auto into = target();
    if (!into) return std::unexpected(into.error());
    std::vector<std::string> sources;
    for (const auto& path : files->paths) sources.push_back(path.string());
    return copy_attachments_all_or_none(into->folder, sources, into->agent_pane, limit);
  }
  auto* image = std::get_if<clipboard::Image>(&content);
  if (image == nullptr) return std::vector<Anexo>{};
  auto into = target();
  if (!into) return std::unexpected(into.error());
  auto saved = save_bytes_as_attachment(image->png, "print.png", into->folder, std::chrono::system_clock::now(), limit);
  if (!saved) return std::unexpected(saved.error());
  return std::vector<Anexo>{attachment_reference(*saved, into->agent_pane)};
}

Resultado<std::filesystem::path> open_project_folder(estado::AppState& st, std::int64_t project) {
  auto workspace = st.workspace.lock();
  // The path is returned as a copy, made while the lock still protects the open project.
  if (const auto* open = estado::find_open_project(*workspace, project)) return open->path;
  return falha(std::string(tr("projeto não está aberto", "project is not open")));
}

}  // namespace morvik::anexos
