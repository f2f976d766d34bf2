#pragma once
// git's readings of the open projects' folders, run on a pool of their own so
// that no command waits for one: opening, showing a tab and the workspace
// answer at once with what the project's file says, and the notices and marks
// git's reading adds come when it ends, within git's bound. A project is read
// by one reading at a time; one asked for meanwhile runs once that ends, so a
// file mended in between is read too.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "core/base/thread_pool.hpp"
#include "desktop/estado/guarded.hpp"
#include "desktop/estado/workspace.hpp"

namespace morvik::estado {

class LeiturasDoGit {
 public:
  // Called once a reading kept what it read, with no lock held.
  using Lida = std::function<void()>;

  LeiturasDoGit(Guarded<Workspace>& workspace, std::size_t threads);
  // Lets the readings under way end (each within git's bound).
  ~LeiturasDoGit() = default;
  LeiturasDoGit(const LeiturasDoGit&) = delete;
  LeiturasDoGit& operator=(const LeiturasDoGit&) = delete;

  // Reads the open project's folder as reler_projeto does, then calls `lida`;
  // a project closed by then is not read, nor is `lida` called. Thread: any.
  void ler(std::int64_t id, Lida lida);
  // `ler` for each tab git has not read yet, but one read already under way
  // is not read once more. Requires: no workspace lock.
  void ler_pendentes(const Lida& lida);

 private:
  void pedir(std::int64_t id, Lida lida, bool again_if_running);
  void run(std::int64_t id);

  Guarded<Workspace>& workspace_;
  struct Pedido {
    Lida lida;
    bool de_novo = false;
  };
  std::mutex mutex_;
  std::map<std::int64_t, Pedido> em_curso_;  // Requires: mutex_.
  // Last, so it joins before the rest goes.
  ThreadPool pool_;
};

}  // namespace morvik::estado
