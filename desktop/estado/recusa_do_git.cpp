/*
 * Decides whether git is refused in a project's folder and pairs the reason with what the user can
 * do about it. Both entry points first sort out folders outside a repository, then let
 * `in_the_repository` judge the layout, the hold on programs and each configured program, in that
 * order. `recusa_do_git` also passes through `programas_retidos` beforehand, because the judgement
 * depends on the answer git was last handed. Only a refusal that an "Allow" can lift is marked as
 * a question.
 */
#include "desktop/estado/recusa_do_git.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/base/idioma.hpp"
#include "core/git/programas_configurados.hpp"
#include "core/git/repositorio.hpp"
#include "core/git/retencao.hpp"
#include "desktop/estado/programas_retidos.hpp"

namespace morvik::estado {
namespace {

// A non-empty `por_que_nao` is the reason no answer can cover this program, so asking about it
// would be useless.
bool unbound_by_any_answer(const git::ProgramaConfigurado& program) { return !program.por_que_nao.empty(); }

std::string layout_remedy() {
  return std::string(tr("Abra como projeto a pasta do próprio repositório, ou faça o .git desta pasta ser o dela.",
                        "Open the repository's own folder as the project, or make this folder's .git its own."));
}

std::string unreadable_remedy() {
  return std::string(
      tr("Deixe legível o que o git não conseguiu ler (o arquivo nomeado acima) ou tire essa "
         "configuração do repositório; depois tente de novo.",
         "Make what git could not read (the file named above) readable, or take that setting out of "
         "the repository; then try again."));
}

std::string unbound_remedy(const git::ProgramaConfigurado& program) {
  // `tr` picks the format at run time, hence `fmt::runtime`: the compiler does not check the
  // placeholders. Both languages must keep two of them, the key first and the file second.
  return fmt::format(fmt::runtime(tr("Nenhuma resposta permite essa configuração: tire-a do repositório (git config "
                                     "--unset {}, no arquivo {}) e tente de novo.",
                                     "No answer allows that setting: take it out of the repository (git config "
                                     "--unset {}, in the file {}) and try again.")),
                     program.chave, program.arquivo);
}

std::string stalled_remedy() {
  return std::string(
      tr("Veja o que a configuração do git do repositório lê (um include que é um FIFO, uma pasta num "
         "sistema de arquivos que não responde), corrija e tente de novo.",
         "Look at what the repository's git configuration reads (an include that is a FIFO, a folder "
         "on a file system that does not answer), mend it and try again."));
}

std::string question_remedy() {
  return std::string(tr("Responda à pergunta do projeto: \"Permitir e rodar\" deixa o git rodar esses programas.",
                        "Answer the project's question: \"Allow and run\" lets git run those programs."));
}

// None in a repository; outside one, no refusal, except that git stopped at
// its bound says why, where "not a repository" would not be true.
std::optional<std::optional<RecusaDoGit>> outside_a_repository(const Resultado<std::filesystem::path>& found) {
  // The two layers of optional mean different things. Outer empty: the folder is in a repository,
  // go on judging. Outer set with inner empty: finished, no refusal. Both set: finished, with this
  // refusal.
  if (found) return std::nullopt;
  // `std::in_place` builds the outer layer around an empty inner one; a plain `std::nullopt` would
  // read as "in a repository" and send the caller on to `in_the_repository`.
  if (found.error().tipo != Erro::Tipo::cortado) return std::optional<std::optional<RecusaDoGit>>(std::in_place);
  return std::optional<std::optional<RecusaDoGit>>(std::in_place,
                                                   RecusaDoGit{found.error().texto, stalled_remedy(), false});
}

std::optional<RecusaDoGit> in_the_repository(const std::filesystem::path& folder) {
  // A status would refresh another repository's index; no answer makes the
  // layout the project's.
  if (const auto layout = git::check_repository_layout(folder); !layout) {
    // Checked before the programs, since allowing them would not change the layout; `pergunta`
    // stays false.
    return RecusaDoGit{layout.error().texto, layout_remedy(), false};
  }
  // Refused even for a read: no step of a mission could run.
  const auto call = git::retencao_de_programas(folder, {"status"});
  // Only an error of type `recusado` is a refusal; a failure of another type is not reported here
  // as one.
  if (call || call.error().tipo != Erro::Tipo::recusado) return std::nullopt;
  const auto programs = git::programas_configurados(folder);
  // git refuses but the programs cannot be listed, so there is nothing to put in a question; the
  // remedy is to make the configuration readable.
  if (!programs) return RecusaDoGit{call.error().texto, unreadable_remedy(), false};
  // One program that no answer covers decides the remedy even when the others could be allowed.
  // With two programs, the second carrying a `por_que_nao`, the user is told to unset the second
  // one's key, because git would still refuse after an "Allow".
  const auto unbound = std::ranges::find_if(*programs, unbound_by_any_answer);
  if (unbound != programs->end()) return RecusaDoGit{call.error().texto, unbound_remedy(*unbound), false};
  // The one path that sets `pergunta`: each listed program can be covered by an answer.
  return RecusaDoGit{call.error().texto, question_remedy(), true};
}

}  // namespace

std::optional<RecusaDoGit> recusa_pelo_que_o_git_sabe(const std::filesystem::path& folder,
                                                      const Resultado<std::filesystem::path>& found) {
  // A value here is the final verdict, even when the optional inside it is empty.
  if (auto outside = outside_a_repository(found)) return std::move(*outside);
  return in_the_repository(folder);
}

bool espera_resposta_que_permite(AppState& st, const std::filesystem::path& project) {
  const auto held = programas_retidos(st, project);
  // A listing that fails counts as not waiting, the same as an empty one.
  if (!held || held->empty()) return false;
  // Listed again because `programas_retidos` gives only the text to show, without `por_que_nao`. A
  // failure of this second listing also answers false.
  const auto programs = git::programas_configurados(project);
  return programs && std::ranges::none_of(*programs, unbound_by_any_answer);
}

std::optional<RecusaDoGit> recusa_do_git(AppState& st, const std::filesystem::path& folder) {
  // Outside a repository this returns before the store is consulted.
  if (auto outside = outside_a_repository(git::check_git_folder(folder))) return std::move(*outside);
  // Hands the stored answer to git; a listing that fails is judged below.
  (void)programas_retidos(st, folder);
  return in_the_repository(folder);
}

}  // namespace morvik::estado
