#pragma once
#include <sys/types.h>

#include "core/base/erro.hpp"

namespace morvik::coordenacao {

// Takes a command's process tree down with this process, even when this
// process is killed outright and runs no code of its own. A small watcher
// process, forked before the command starts, learns the command's pid from
// the command itself, which waits for it before its program runs, and
// blocks on a socket only we hold: when it closes without a release (we
// died), it ends every member of the command's session job. We are to be
// the command's subreaper: the watcher takes the orphans we adopt into the
// job as they come.
class VigiaDaSessao {
 public:
  // Forks the watcher. Call it while this process has one thread: the
  // watcher is a plain copy of this process that keeps running without exec.
  // `trava` is the held turn's lock file. The watcher keeps its own copy of
  // that lock, so after we died the turn passes on only once every member of
  // the watched session has ended.
  static Resultado<VigiaDaSessao> iniciar(int trava);

  VigiaDaSessao(VigiaDaSessao&& other) noexcept;
  VigiaDaSessao& operator=(VigiaDaSessao&&) = delete;
  VigiaDaSessao(const VigiaDaSessao&) = delete;
  ~VigiaDaSessao();  // without liberar, the watcher ends the watched tree

  // What the command announces itself on as it starts
  // (SpawnRequest::announce_fd). Told by us after the launch, the watcher
  // would miss the command when we die in between, its tree running on.
  int anuncio() const { return canal_; }
  // Normal end: the watched processes run on by themselves.
  void liberar();

 private:
  VigiaDaSessao(pid_t vigia, int canal) : vigia_(vigia), canal_(canal) {}
  void encerrar();

  pid_t vigia_ = 0;
  int canal_ = -1;
};

}  // namespace morvik::coordenacao
