#include "core/anexos/limpeza.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "core/anexos/pastas.hpp"
#include "core/base/erro_texto.hpp"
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

// An entry the clean-up may delete (a file or a link, never a folder) and its
// age. The age runs from the later of its last write and its last status
// change: a copy keeps its source's old write time, but the copy itself was
// made when it was attached, which the status change records.
struct Candidate {
  system_clock::duration age;
};

std::optional<Candidate> deletable(const fs::path& path, system_clock::time_point now) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
  const auto written = std::max(as_time(info.st_mtim), as_time(info.st_ctim));
  if (written > now) return std::nullopt;
  return Candidate{now - written};
}

std::error_code remove_file(const fs::path& path) {
  if (::unlink(path.c_str()) == 0) return {};
  return {errno, std::generic_category()};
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
  std::error_code error;
  fs::directory_iterator entries(drafts, error);
  if (error) return;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    const auto candidate = deletable(entries->path(), now);
    if (!candidate || candidate->age <= kDraftAge) continue;
    if (const auto failed = remove_file(entries->path())) {
      log::warn(kLog, "limpeza do rascunho de anexos falhou: {}", erro_io_para_texto(failed));
    }
  }
}

}  // namespace

Resultado<std::size_t> purge_old_attachments(const fs::path& project, system_clock::time_point now, int days) {
  const auto root = attachments_dir(project);
  if (!root) return 0;
  std::error_code error;
  fs::directory_iterator entries(*root, error);
  if (error) return 0;
  const auto limit = std::chrono::seconds(static_cast<std::int64_t>(days) * 86'400);
  std::size_t removed = 0;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    const auto& path = entries->path();
    if (path.filename().string().starts_with('.')) continue;
    const auto candidate = deletable(path, now);
    if (!candidate || candidate->age <= limit) continue;
    if (const auto failed = remove_file(path)) {
      return std::unexpected(Erro{fmt::format("{}: {}",
                                              fmt::format(fmt::runtime(tr("não foi possível apagar {}",
                                                                          "could not delete {}")),
                                                          utf8_lossy(path.native())),
                                              erro_io_para_texto(failed))});
    }
    ++removed;
  }
  return removed;
}

void clean_project_attachments(const fs::path& project, system_clock::time_point now) {
  if (!attachments_dir(project)) {
    log::warn(kLog, "limpeza de anexos ignorada: .morvik/anexos é link simbólico em {}", utf8_lossy(project.native()));
    return;
  }
  if (auto purged = purge_old_attachments(project, now, 30); !purged) {
    log::warn(kLog, "limpeza de anexos antigos falhou: {}", purged.error().texto);
  }
  clean_drafts(project, now);
}

}  // namespace morvik::anexos
