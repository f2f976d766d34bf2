#pragma once
#include <sys/types.h>

#include <utility>

#include "core/base/erro.hpp"
#include "core/plataforma/spawn.hpp"

namespace morvik::coordenacao {

// Takes a command's process tree down with this process, even when this
// process is killed outright and runs no code of its own. A small watcher
// process, forked before the command, in a group of its own and the
// subreaper of all below it, starts the command itself: every process of
// the command's tree stays its descendant from the start, whatever group or
// session it moves to and whichever of its parents is killed. It blocks on a
// socket only we hold: when it closes without a release (we died, or were
// told to end), it ends every process below it.
class VigiaDaSessao {
 public:
  // Forks the watcher, which starts `comando` (a caller that stays in the
  // terminal's foreground names its group in `comando.process_group`). Call
  // it while this process has one thread: the watcher is a plain copy of
  // this process that keeps running without exec. `trava` is the held
  // turn's lock file. The watcher keeps its own copy of that lock, so after
  // we died the turn passes on only once none of the command's tree is left.
  // Fails only when the watcher could not be started; whether the command
  // started is `comando`.
  static Resultado<VigiaDaSessao> iniciar(int trava, const plataforma::SpawnRequest& comando);

  VigiaDaSessao(VigiaDaSessao&& other) noexcept;
  VigiaDaSessao& operator=(VigiaDaSessao&&) = delete;
  VigiaDaSessao(const VigiaDaSessao&) = delete;
  ~VigiaDaSessao();  // without liberar, the watcher ends the watched tree

  // The command, a child of the watcher's, or why it did not start.
  const Resultado<pid_t>& comando() const { return comando_; }
  // Readable once the command ended (see codigo).
  int fim() const { return canal_; }
  // The command's exit code as plataforma::wait_for_exit gives it, once it
  // ended: blocks until then. -1 when the watcher is gone.
  int codigo();
  // Normal end: the watched processes run on by themselves.
  void liberar();

 private:
  VigiaDaSessao(pid_t vigia, int canal, Resultado<pid_t> comando)
      : vigia_(vigia), canal_(canal), comando_(std::move(comando)) {}
  void encerrar();

  pid_t vigia_ = 0;
  int canal_ = -1;
  Resultado<pid_t> comando_;
};

}  // namespace morvik::coordenacao
