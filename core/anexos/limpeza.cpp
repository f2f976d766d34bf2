#include "core/anexos/limpeza.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/anexos/pastas.hpp"
#include "core/base/idioma.hpp"
#include "core/base/log.hpp"
#include "core/base/utf8.hpp"

namespace morvik::anexos {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

constexpr std::string_view kLog = "app_lib::anexos";
constexpr auto kDraftAge = std::chrono::seconds(86'400);

system_clock::time_point as_time(const timespec& t) {
  const auto since_epoch = std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(since_epoch));
}

// The age of an entry the clean-up may delete (a file or a link, never a
// folder). It runs from the later of its last write and its last status
// change: a copy keeps its source's old write time, but the copy itself was
// made when it was attached, which the status change records.
std::optional<system_clock::duration> deletable_age(const EntradaDaPasta& entry, system_clock::time_point now) {
  if (entry.tipo == TipoDeEntrada::pasta) return std::nullopt;
  const auto written = std::max(as_time(entry.modificado), as_time(entry.alterado));
  if (written > now) return std::nullopt;
  return now - written;
}

// The entries of an attachment folder of the project, listed without
// following any link; none when it is missing, unreadable or holds a link on
// its way (which the callers look for first, to say so).
struct Listing {
  PastaGuardada projeto;
  fs::path dentro;
  std::vector<EntradaDaPasta> entries;
};

std::optional<Listing> list_folder(const fs::path& project, const fs::path& folder) {
  auto opened = check_attachment_folder(project, folder);
  if (!opened) return std::nullopt;
  auto entries = opened->projeto.listar(opened->dentro);
  if (!entries || !*entries) return std::nullopt;
  return Listing{std::move(opened->projeto), std::move(opened->dentro), std::move(**entries)};
}

void clean_drafts(const fs::path& project, system_clock::time_point now) {
  const auto drafts = attachments_subdir(project, destino::Rascunho{});
  // A drafts folder committed as a link would have its target's old files
  // deleted.
  if (link_on_path(project, drafts)) {
    log::warn(kLog, "limpeza do rascunho de anexos ignorada: .morvik/anexos/rascunho é link simbólico em {}",
              utf8_lossy(project.native()));
    return;
  }
  const auto listing = list_folder(project, drafts);
  if (!listing) return;
  for (const auto& entry : listing->entries) {
    const auto age = deletable_age(entry, now);
    if (!age || *age <= kDraftAge) continue;
    if (auto removed = listing->projeto.remover(listing->dentro / entry.nome); !removed) {
      log::warn(kLog, "limpeza do rascunho de anexos falhou: {}", removed.error().texto);
    }
  }
}

}  // namespace

Resultado<std::size_t> purge_old_attachments(const fs::path& project, system_clock::time_point now, int days) {
  const auto root = attachments_subdir(project, destino::Projeto{});
  if (link_on_path(project, root)) return 0;
  const auto listing = list_folder(project, root);
  if (!listing) return 0;
  const auto limit = std::chrono::seconds(static_cast<std::int64_t>(days) * 86'400);
  std::size_t removed = 0;
  for (const auto& entry : listing->entries) {
    if (entry.nome.starts_with('.')) continue;
    const auto age = deletable_age(entry, now);
    if (!age || *age <= limit) continue;
    if (auto done = listing->projeto.remover(listing->dentro / entry.nome); !done) {
      return falha(std::string(tr("não foi possível apagar ", "could not delete ")) + done.error().texto);
    }
    ++removed;
  }
  return removed;
}

void clean_project_attachments(const fs::path& project, system_clock::time_point now) {
  if (link_on_path(project, attachments_subdir(project, destino::Projeto{}))) {
    log::warn(kLog, "limpeza de anexos ignorada: .morvik/anexos é link simbólico em {}", utf8_lossy(project.native()));
    return;
  }
  if (auto purged = purge_old_attachments(project, now, 30); !purged) {
    log::warn(kLog, "limpeza de anexos antigos falhou: {}", purged.error().texto);
  }
  clean_drafts(project, now);
}

}  // namespace morvik::anexos
