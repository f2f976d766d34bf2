#include "core/git/runner.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/git/ambiente_confinado.hpp"
#include "core/git/barreira.hpp"
#include "core/git/comando_cru.hpp"
#include "core/git/lancador.hpp"
#include "core/git/retencao.hpp"

namespace morvik::git {
namespace {

// The switches every call carries to keep repository-chosen programs out;
// messages show the operation as the user would type it, without them.
bool is_guard_switch(std::string_view arg) {
  return arg == kEndOfOptions || arg == "--no-ext-diff" || arg == "--no-textconv";
}

std::string joined(const Args& args) {
  std::string text;
  for (const auto& arg : args) {
    if (is_guard_switch(arg)) continue;
    if (!text.empty()) text += ' ';
    text += arg;
  }
  return text;
}

// The calls that only read: they get the shorter bound.
bool only_reads(const Args& args) {
  static constexpr std::string_view kReading[] = {
      "rev-parse", "status",   "config",       "ls-files", "diff",     "log",          "merge-base",   "var",
      "show",      "cat-file", "for-each-ref", "ls-tree",  "rev-list", "symbolic-ref", "check-ignore", "check-attr"};
  return !args.empty() && std::ranges::find(kReading, args.front()) != std::end(kReading);
}

GitCommand base_command(const std::filesystem::path& folder, Args args) {
  GitCommand command;
  command.prazo = only_reads(args) ? prazo_de_leitura() : kPrazoDeTrabalho;
  command.argv = {"git", "-c", "safe.bareRepository=explicit", "-c", "core.fsmonitor=false", "-C", folder.native()};
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.args = std::move(args);
  // Morvik's own git needs no network: nothing a repository names gets a
  // transport to start its programs through.
  command.env = {{"GIT_ALLOW_PROTOCOL", "none"}, {"GIT_NO_LAZY_FETCH", "1"}};
  return command;
}

void with_long_paths(GitCommand& command) {
  command.argv.insert(command.argv.begin() + 1, {"-c", "core.longpaths=true"});
}

// rev-parse only reads refs and the git folder's layout, and "config --get"
// one setting: nothing a repository names can start on them, they are most
// of what Morvik asks, and the listing checks a submodule's layout by them.
bool starts_no_program(const Args& args) {
  return !args.empty() &&
         (args.front() == "rev-parse" || (args.size() > 1 && args[0] == "config" && args[1] == "--get"));
}

// Where git dies on a required filter with no driver, or one that could not
// start: "<path>: clean filter '<name>' failed", and so with "smudge" where
// such a call writes a file it applies to. The path, from its line.
std::optional<std::string> filter_stop(const ProcessOutput& output, const std::string& name) {
  auto at = output.err.find("clean filter '" + name + "' failed");
  if (at == std::string::npos) at = output.err.find("smudge filter " + name + " failed");
  if (at == std::string::npos) at = output.err.find("smudge filter '" + name + "' failed");
  if (at == std::string::npos) return std::nullopt;
  const auto line_start = output.err.rfind('\n', at);
  const auto from = line_start == std::string::npos ? 0 : line_start + 1;
  std::string_view line(output.err.data() + from, at - from);
  if (line.starts_with("fatal: ")) line.remove_prefix(7);
  if (line.ends_with(": ")) line.remove_suffix(2);
  return utf8_lossy(line);
}

std::optional<std::string> held_filter_stop(const GitCommand& command, const ProcessOutput& output) {
  if (output.status == 0) return std::nullopt;
  for (const std::string& name : command.filtros_exigidos) {
    if (const auto path = filter_stop(output, name)) {
      return fmt::format(
          fmt::runtime(tr("o git não guarda {} até você permitir os programas do repositório: filter.{} o guardaria",
                          "git does not store {} until you allow the repository's programs: filter.{} would store it")),
          *path, utf8_lossy(name));
    }
  }
  for (const std::string& name : command.filtros_do_usuario_exigidos) {
    if (const auto path = filter_stop(output, name)) {
      return fmt::format(fmt::runtime(tr("o git não guarda {}: a barreira do git não deixou rodar o seu filter.{}",
                                         "git does not store {}: git's barrier did not let your filter.{} run")),
                         *path, utf8_lossy(name));
    }
  }
  return std::nullopt;
}

// A call that reads only still runs in the barrier: it may write nowhere.
void writing_nowhere(GitCommand& command) {
  auto barrier = barreira_sem_escrita();
  if (!barrier) {
    command.recusa = std::move(barrier.error());
    return;
  }
  command.barreira = std::move(*barrier);
}

// git writes what ssh-keygen signs, and the key it is given, as temporary
// files, which ssh-keygen signs beside them: under the barrier they go to a
// folder of the repository's git folder that only the user reads.
Resultado<std::filesystem::path> signing_folder(const std::filesystem::path& common) {
  const auto root = PastaGuardada::abrir(common);
  if (!root) return std::unexpected(root.error());
  const auto folder = root->subpasta("morvik-assinatura", true);
  if (!folder) return std::unexpected(folder.error());
  if (fchmod(folder->descritor(), 0700) != 0) return std::unexpected(erro_de_errno(errno));
  return folder->raiz();
}

std::string overstay_text(const GitCommand& command) {
  return fmt::format(fmt::runtime(tr("git {} não terminou em {} s e foi parado: algo que ele lê não responde (um FIFO, "
                                     "um sistema de arquivos parado)",
                                     "git {} did not finish within {} s and was stopped: something it reads does not "
                                     "answer (a FIFO, a stalled file system)")),
                     utf8_lossy(joined(command.args)),
                     std::chrono::duration_cast<std::chrono::seconds>(command.prazo).count());
}

// What the user's own configuration asked for (a hook writing outside the
// repository, a program a script of theirs starts) that the barrier denied
// reads as git's bare "Permission denied": said so, with the settings, as a
// refusal, which an answer letting the repository's git run as the user's
// own lifts.
std::unexpected<Erro> failure(const GitCommand& command, const ProcessOutput& output) {
  std::string text = git_failure_text(command.args, output.err);
  if (!command.barreira || command.ajustes_do_usuario.empty() ||
      output.err.find("Permission denied") == std::string::npos) {
    return falha(std::move(text));
  }
  std::string settings;
  for (const std::string& key : command.ajustes_do_usuario) settings += (settings.empty() ? "" : ", ") + key;
  return falha(text + fmt::format(fmt::runtime(tr(" (a barreira do git negou: ela deixa rodar o que a sua "
                                                  "configuração pede ({}) e escrever só dentro do repositório)",
                                                  " (git's barrier denied it: it lets what your configuration asks "
                                                  "for run ({}) and write only inside the repository)")),
                                  utf8_lossy(settings)),
               Erro::Tipo::recusado);
}

// The raw outcome, or why there is none: git stopped at its bound, or the
// system's own words when it could not start.
Resultado<ProcessOutput> run_bounded(const GitCommand& command) {
  if (command.recusa) return std::unexpected(*command.recusa);
  const auto without = command.barreira ? fora_do_ambiente_confinado(command.args) : std::vector<std::string>{};
  auto output = run_captured(command.argv, command.env, command.barreira.get(), command.prazo, without);
  if (!output && output.error().tipo == Erro::Tipo::cortado) return falha(overstay_text(command), Erro::Tipo::cortado);
  return output;
}

// The user's drivers the call may start: a merge driver only on a call that
// may merge files, so sh, where one needs it, is let in only there.
std::vector<DriverDoUsuario> drivers_da_chamada(const std::vector<DriverDoUsuario>& drivers, const Args& args) {
  const bool merges = pode_fundir_arquivos(args);
  std::vector<DriverDoUsuario> called;
  for (const DriverDoUsuario& driver : drivers) {
    if (merges || !(driver.chave.starts_with("merge.") && driver.chave.ends_with(".driver"))) called.push_back(driver);
  }
  return called;
}

std::vector<std::string> comandos_de(const std::vector<DriverDoUsuario>& drivers) {
  std::vector<std::string> commands;
  for (const DriverDoUsuario& driver : drivers) commands.push_back(driver.comando);
  return commands;
}

}  // namespace

GitCommand guarded_git_command(const std::filesystem::path& folder, Args args, std::vector<PastaGuardada> entregues) {
  GitCommand command = base_command(folder, std::move(args));
  if (starts_no_program(command.args)) {
    writing_nowhere(command);
    return command;
  }
  auto held = retencao_de_programas(folder, command.args);
  if (!held) {
    command.recusa = std::move(held.error());
    return command;
  }
  command.env.insert(command.env.end(), held->env.begin(), held->env.end());
  if (!held->filtros_exigidos.empty() || !held->filtros_do_usuario_exigidos.empty()) {
    // git's own words, to tell its stop on a required filter from any failure.
    command.env.emplace_back("LC_ALL", "C");
    command.env.emplace_back("LANGUAGE", "");
    command.filtros_exigidos = std::move(held->filtros_exigidos);
    command.filtros_do_usuario_exigidos = std::move(held->filtros_do_usuario_exigidos);
  }
  if (!held->sem_permissao) return command;
  const auto& listed = *held->sem_permissao;
  const auto drivers = drivers_da_chamada(listed.drivers_do_usuario, command.args);
  auto barrier = listed.pasta_comum.empty()
                     ? barreira_sem_escrita()
                     : barreira_do_repositorio(folder, {.topo = listed.pasta_de_topo,
                                                        .pasta_git = listed.pasta_git,
                                                        .pasta_comum = listed.pasta_comum,
                                                        .entregues = std::move(entregues),
                                                        .comandos_do_usuario = comandos_de(drivers),
                                                        .do_usuario = listed.do_usuario});
  if (!barrier) {
    command.recusa = std::move(barrier.error());
    return command;
  }
  command.barreira = std::move(*barrier);
  if (command.barreira) command.ajustes_do_usuario = listed.do_usuario.ajustes;
  if (command.barreira && listed.do_usuario.assina_com_ssh() && !listed.pasta_comum.empty()) {
    auto folder = signing_folder(listed.pasta_comum);
    if (!folder) {
      command.recusa = std::move(folder.error());
      return command;
    }
    command.env.emplace_back("TMPDIR", folder->native());
  }
  if (command.barreira) command.env = pelo_lancador(drivers, std::move(command.env));
  return command;
}

GitCommand git_command(const std::filesystem::path& folder, Args args, std::vector<PastaGuardada> entregues) {
  GitCommand command = guarded_git_command(folder, std::move(args), std::move(entregues));
  with_long_paths(command);
  return command;
}

GitCommand git_command_sem_retencao(const std::filesystem::path& folder, Args args) {
  GitCommand command = base_command(folder, std::move(args));
  with_long_paths(command);
  writing_nowhere(command);
  return command;
}

Args diff_args(Args rest) {
  Args args = {"diff", "--no-ext-diff", "--no-textconv"};
  args.insert(args.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  return args;
}

std::string spawn_failure_text(std::string_view cause) {
  return fmt::format(fmt::runtime(tr("não foi possível executar o git: {}", "could not run git: {}")), cause);
}

bool is_spawn_failure(const Erro& erro) { return erro.texto.starts_with(spawn_failure_text("")); }

std::string git_failure_text(const Args& args, std::string_view err) {
  return fmt::format(fmt::runtime(tr("git {} falhou: {}", "git {} failed: {}")), utf8_lossy(joined(args)),
                     trim_unicode_whitespace(utf8_lossy(err)));
}

std::string folder_text(const std::filesystem::path& folder) { return utf8_lossy(folder.native()); }

Resultado<ProcessOutput> launch_git(const GitCommand& command) {
  auto output = run_bounded(command);
  if (!output && output.error().tipo != Erro::Tipo::cortado && !command.recusa) {
    return falha(spawn_failure_text(output.error().texto));
  }
  if (!output) return output;
  if (auto stop = held_filter_stop(command, *output)) return falha(std::move(*stop), Erro::Tipo::recusado);
  return output;
}

Resultado<std::string> run_git(const GitCommand& command) {
  auto output = launch_git(command);
  if (!output) return std::unexpected(output.error());
  if (output->status != 0) return failure(command, *output);
  return utf8_lossy(output->out);
}

bool git_succeeds(const std::filesystem::path& folder, Args args) {
  const auto output = launch_git(git_command(folder, std::move(args)));
  return output && output->status == 0;
}

Resultado<void> run_git_for_effect(const std::filesystem::path& folder, Args args) {
  const auto output = run_git(git_command(folder, std::move(args)));
  if (!output) return std::unexpected(output.error());
  return {};
}

Resultado<std::string> git_run(const std::filesystem::path& folder, Args args) {
  const GitCommand command = git_command(folder, std::move(args));
  auto output = run_bounded(command);
  // The hold refuses a call whose listing's git could not start in that
  // failure's words, which are the system's here.
  if (!output && command.recusa && is_spawn_failure(output.error())) {
    return std::unexpected(output.error().texto.substr(spawn_failure_text("").size()));
  }
  if (!output) return std::unexpected(std::move(output.error()));
  if (auto stop = held_filter_stop(command, *output)) return falha(std::move(*stop), Erro::Tipo::recusado);
  if (output->status != 0) return failure(command, *output);
  return utf8_lossy(output->out);
}

}  // namespace morvik::git
