#pragma once
#include <memory>

#include "core/base/clock.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/estado/programas_retidos.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::estado::test {
// A file's `test::` finds the shared helpers too, wherever a batch of test
// files has declared this namespace before it.
using namespace morvik::test;

// An application state over a real database file in a temp data folder,
// with terminals that report nowhere; git finds the answers it stores, as
// the application's set-up has it.
inline std::shared_ptr<AppState> make_app_state(const morvik::test::TempDir& data, const Clock& clock = system_clock(),
                                                Workspace workspace = {}) {
  auto store = store::open_store(data / "morvik.db");
  if (!store) throw std::runtime_error(store.error().texto);
  AppStateParts parts{
      .pty_events = [](pty::PtyEvent) {},
      .sequencer_writer = [](const std::string&, std::uint64_t, std::string_view) { return false; },
      .workspace = std::move(workspace),
      .exe_path = data / "morvik",
      .events_log = data / "agent-events.log",
      .bin_dir = data / "bin",
      .sessions_dir = data / "sessions",
      .models_file = data / "modelos.json",
      .processes_file = data / "processos.json",
      .usage_db = data / "morvik.db",
      .usage_sources = {data / "claude" / "projects", data / "codex" / "sessions", data / "opencode.db"},
      .clock = &clock,
  };
  if (auto answers = buscar_respostas_dos_programas(data / "morvik.db"); !answers) {
    throw std::runtime_error(answers.error().texto);
  }
  return std::make_shared<AppState>(std::move(*store), std::move(parts));
}

}  // namespace morvik::estado::test
