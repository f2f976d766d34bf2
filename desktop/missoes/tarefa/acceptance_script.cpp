#include "desktop/missoes/tarefa/acceptance_script.hpp"

namespace morvik::missoes {

std::string acceptance_script() {
  // Each run keeps its start mark in ".morvik/aceites" as it starts, and its
  // end mark as it ends, interrupted or not, so what every run wrote stays
  // known after the next one. A run killed before it could mark its end (a
  // crash, an update's restart) ended before the next run starts, which marks
  // it. `tee -i` keeps copying after an interrupt so the file holds everything
  // printed until the command itself ended.
  return "zd_codigo=.morvik/aceite.codigo\n"
         "zd_saida=.morvik/aceite.saida\n"
         "zd_marcas=.morvik/aceites\n"
         "rm -f -- \"$zd_codigo\" \"$zd_saida\"\n"
         "mkdir -p \"$zd_marcas\"\n"
         "for zd_i in \"$zd_marcas\"/*.inicio; do\n"
         "  if [ -e \"$zd_i\" ] && [ ! -e \"${zd_i%.inicio}.fim\" ]; then touch -- \"${zd_i%.inicio}.fim\"; fi\n"
         "done\n"
         "zd_n=1\n"
         "while [ -e \"$zd_marcas/$zd_n.inicio\" ] || [ -e \"$zd_marcas/$zd_n.fim\" ]; do zd_n=$((zd_n + 1)); done\n"
         ": > .morvik/aceite.inicio\n"
         "touch -r .morvik/aceite.inicio \"$zd_marcas/$zd_n.inicio\"\n"
         "printf '\xE2\x96\xB8 %s\\n' \"$1\"\n"
         "zd_interrompido=\n"
         "trap 'zd_interrompido=1' INT HUP\n"
         "set -o pipefail\n"
         "bash --noprofile --norc -c \"$1\" zd-aceite 2>&1 | tee -i -- \"$zd_saida\"\n"
         "zd_c=$?\n"
         "if [ -n \"$zd_interrompido\" ]; then touch -- \"$zd_marcas/$zd_n.fim\"; exit \"$zd_c\"; fi\n"
         "printf '%s' \"$zd_c\" > \"$zd_codigo\"\n"
         "touch -r \"$zd_codigo\" \"$zd_marcas/$zd_n.fim\"\n"
         "exit \"$zd_c\"\n";
}

plataforma::ShellCommand acceptance_command(std::string_view command) {
  plataforma::ShellCommand shell = plataforma::bash_command(acceptance_script());
  shell.args.push_back("zd-aceite");  // $0, the name bash gives its own messages
  shell.args.emplace_back(command);
  return shell;
}

}  // namespace morvik::missoes
