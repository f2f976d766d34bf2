#pragma once
#include <string>
#include <string_view>

#include "core/plataforma/lancamento.hpp"

namespace morvik::missoes {

// The bash script that runs a task's acceptance command in its pane, with the
// worktree as the current folder and the command as its first positional
// parameter. It removes the old result files, marks its start by writing
// ".morvik/aceite.inicio" and keeping a copy in ".morvik/aceites", shows
// "▸ <command>", runs the command in a bash of its own, mirrors everything it
// prints (both streams) into ".morvik/aceite.saida", and writes the exit
// code, in decimal without a line break, to ".morvik/aceite.codigo" unless the
// run was interrupted (SIGINT or SIGHUP), when no code file is left. Either
// way it keeps its end mark beside its start.
std::string acceptance_script();

// The argv that runs `command` under that script. The command reaches bash
// as one argument and is never part of any script text.
plataforma::ShellCommand acceptance_command(std::string_view command);

}  // namespace morvik::missoes
