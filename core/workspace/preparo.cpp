#include "core/workspace/preparo.hpp"

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/pasta_guardada.hpp"
#include "core/base/utf8.hpp"
#include "core/plataforma/caminhos.hpp"

namespace morvik::workspace {
namespace {

using plataforma::shell_quote;

constexpr int kMergeFailed = 98;
constexpr int kPreparationFailed = 97;

// What the pane shows before a step; labels are text, commands keep the
// paths' own bytes.
void label(std::string& script, std::string_view text) {
  script += "printf '%s\\n' " + shell_quote(utf8_lossy(text)) + "\n";
}

// Fails the script when the name is a link: cp would write through it.
void refuse_link(std::string& script, const std::filesystem::path& name) {
  script += fmt::format("if [ -L {} ]; then printf '%s\\n' {} >&2; exit {}; fi\n", shell_quote(name.native()),
                        shell_quote(texto_de_link_recusado(name)), kPreparationFailed);
}

// A folder is copied by its contents into the destination folder, a file to
// the destination path; missing folders are made and files overwritten. The
// merges before may have brought a link on the destination's way, so each
// name on it is looked at again first.
void copy_step(std::string& script, const CopiaPreparo& copy) {
  const std::string origem = plataforma::lossy_path_text(copy.origem);
  const std::string destino = plataforma::lossy_path_text(copy.destino);
  label(script, fmt::format(fmt::runtime(is_english() ? "▸ copy {} → {}" : "▸ copiar {} → {}"), origem, destino));
  std::filesystem::path on_the_way;
  for (const auto& part : copy.dentro.lexically_normal()) {
    if (part.empty() || part == ".") continue;
    on_the_way /= part;
    refuse_link(script, on_the_way);
  }
  const std::string s = shell_quote(copy.origem.native());
  const std::string d = shell_quote(on_the_way.empty() ? "." : on_the_way.native());
  script += fmt::format("if [ -d {0} ]; then\n", s);
  script += fmt::format("  mkdir -p -- {1} && cp -R -f -- {0}/. {1}\n", s, d);
  script += "else\n";
  script += fmt::format("  mkdir -p -- \"$(dirname -- {1})\" && cp -f -- {0} {1}\n", s, d);
  script += fmt::format("fi || exit {}\n", kPreparationFailed);
}

void preparation_step(std::string& script, const std::string& preparo) {
  label(script, "▸ " + preparo);
  script += fmt::format("bash --noprofile --norc -c {} || exit {}\n", shell_quote(preparo), kPreparationFailed);
}

// The agent's exit code is the script's, so a watcher can tell an agent that
// could not start (127) from one that ended well.
constexpr std::string_view kStartAgent =
    "zd-preparo() {\n"
    "  if [ \"$#\" -eq 0 ]; then exit 0; fi\n"
    "  \"$@\"\n"
    "  exit $?\n"
    "}\n"
    "zd-preparo \"$@\"\n"
    "exit $?\n";

}  // namespace

PreparoScript build_preparo_script(const std::vector<CopiaPreparo>& copies, const std::optional<std::string>& preparo) {
  std::string script = "rm -f -- .morvik/preparo.ok 2>/dev/null\n";
  for (const CopiaPreparo& copy : copies) copy_step(script, copy);
  if (preparo && !trim_unicode_whitespace(*preparo).empty()) preparation_step(script, *preparo);
  refuse_link(script, ".morvik");
  script += "mkdir -p .morvik\n";
  script += ": > .morvik/preparo.ok\n";
  script += kStartAgent;
  return PreparoScript{std::move(script)};
}

plataforma::ShellCommand PreparoScript::command(const std::string& program,
                                                const std::vector<std::string>& args) const {
  plataforma::ShellCommand command = plataforma::bash_command(text);
  command.args.push_back("zd-preparo");  // $0, the name bash gives its own messages
  command.args.push_back(program);
  command.args.insert(command.args.end(), args.begin(), args.end());
  return command;
}

PreparoScript build_stopped_in_merge_script() {
  return {fmt::format("rm -f -- .morvik/preparo.ok 2>/dev/null\nexit {}\n", kMergeFailed)};
}

}  // namespace morvik::workspace
