#include "desktop/dados/migracao.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/base/log.hpp"

namespace morvik::dados {
namespace {

namespace fs = std::filesystem;
constexpr const char* kTarget = "app_lib::migracao";

constexpr std::array<std::pair<const char*, const char*>, 3> kFolders = {{
    {"com.zandoreth.app", "com.morvik.app"},
    {"com.zandoreth.medidor", "com.morvik.medidor"},
    {"Zandoreth", "Morvik"},
}};

// The database's companions first: if the database moved alone, a stale
// companion already under the new name could be replayed into it.
constexpr std::array<std::pair<const char*, const char*>, 3> kCompanions = {{
    {"zandoreth.db-wal", "morvik.db-wal"},
    {"zandoreth.db-shm", "morvik.db-shm"},
    {"zandoreth.db-journal", "morvik.db-journal"},
}};

bool entry_exists(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// A rename that never replaces what is already at `to`.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  return errno;
}

void warn_taken(const fs::path& taken, const fs::path& former_folder) {
  log::warn(kTarget, "migração: {} já existe, o arquivo antigo fica em {}", taken.string(), former_folder.string());
}

void warn_not_moved(const fs::path& entry, int error) {
  log::warn(kTarget, "migração: não movi {}: {}", entry.string(), std::strerror(error));
}

void move_folder_entries(const fs::path& former, const fs::path& current) {
  if (!entry_exists(former)) return;
  std::error_code error;
  fs::create_directories(current, error);
  if (error) return;
  fs::directory_iterator it(former, error);
  if (error) return;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const fs::path target = current / it->path().filename();
    if (entry_exists(target)) {
      warn_taken(target, former);
      continue;
    }
    if (const int failed = rename_no_replace(it->path(), target)) {
      if (failed == EEXIST) {
        warn_taken(target, former);
      } else {
        warn_not_moved(it->path(), failed);
      }
    }
  }
  fs::remove(former, error);
}

// Renames the database and its companions, or leaves all of them where they were.
void rename_database(const fs::path& folder) {
  if (!entry_exists(folder / "zandoreth.db") || entry_exists(folder / "morvik.db")) return;
  // A companion under the new name with no database of that name is stale:
  // it would block the move for good, or be replayed into the moved one.
  for (const auto& [former_name, current_name] : kCompanions) {
    const fs::path stale = folder / current_name;
    if (!entry_exists(stale)) continue;
    std::error_code error;
    fs::remove(stale, error);
    if (error) {
      log::warn(kTarget, "migração: não removi {}, que não tem banco ao lado: {}", stale.string(), error.message());
      return;
    }
    log::warn(kTarget, "migração: {} não tinha banco ao lado e foi removido", stale.string());
  }
  std::vector<std::pair<fs::path, fs::path>> moved;
  auto undo = [&] {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) rename_no_replace(it->second, it->first);
  };
  for (const auto& [former_name, current_name] : kCompanions) {
    const fs::path from = folder / former_name;
    const fs::path to = folder / current_name;
    if (!entry_exists(from)) continue;
    if (const int failed = rename_no_replace(from, to)) {
      warn_not_moved(from, failed);
      undo();
      return;
    }
    moved.emplace_back(from, to);
  }
  if (const int failed = rename_no_replace(folder / "zandoreth.db", folder / "morvik.db")) {
    warn_not_moved(folder / "zandoreth.db", failed);
    undo();
  }
}

}  // namespace

void migrar_dados_antigos(const fs::path& roaming) {
  for (const auto& [former, current] : kFolders) move_folder_entries(roaming / former, roaming / current);

  const fs::path data = roaming / "com.morvik.app";
  for (const fs::path& folder : {data, data / "dev"}) {
    rename_database(folder);
    std::error_code ignored;
    fs::remove(folder / "hooks" / "zandoreth-hook.sh", ignored);
  }
}

}  // namespace morvik::dados
