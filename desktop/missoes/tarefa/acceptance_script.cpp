#include "desktop/missoes/tarefa/acceptance_script.hpp"

namespace morvik::missoes {

std::string acceptance_script() {
  // `tee -i` keeps copying after an interrupt so the file holds everything
  // printed until the command itself ended.
  return "zd_codigo=.morvik/aceite.codigo\n"
         "zd_saida=.morvik/aceite.saida\n"
         "rm -f -- \"$zd_codigo\" \"$zd_saida\"\n"
         "mkdir -p .morvik\n"
         ": > .morvik/aceite.inicio\n"
         "printf '\xE2\x96\xB8 %s\\n' \"$1\"\n"
         "zd_interrompido=\n"
         "trap 'zd_interrompido=1' INT HUP\n"
         "set -o pipefail\n"
         "bash --noprofile --norc -c \"$1\" zd-aceite 2>&1 | tee -i -- \"$zd_saida\"\n"
         "zd_c=$?\n"
         "if [ -n \"$zd_interrompido\" ]; then exit \"$zd_c\"; fi\n"
         "printf '%s' \"$zd_c\" > \"$zd_codigo\"\n"
         // Both marks kept with their times: the next run writes them anew,
         // and what this one wrote is still its own then.
         "zd_n=1\n"
         "while [ -e \".morvik/aceites/$zd_n.fim\" ]; do zd_n=$((zd_n + 1)); done\n"
         "mkdir -p .morvik/aceites\n"
         "touch -r .morvik/aceite.inicio \".morvik/aceites/$zd_n.inicio\"\n"
         "touch -r \"$zd_codigo\" \".morvik/aceites/$zd_n.fim\"\n"
         "exit \"$zd_c\"\n";
}

plataforma::ShellCommand acceptance_command(std::string_view command) {
  plataforma::ShellCommand shell = plataforma::bash_command(acceptance_script());
  shell.args.push_back("zd-aceite");  // $0, the name bash gives its own messages
  shell.args.emplace_back(command);
  return shell;
}

}  // namespace morvik::missoes
