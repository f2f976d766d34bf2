#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/erro.hpp"
#include "core/workspace/projeto_json.hpp"

namespace morvik::store {
class Store;
}

// A project's projeto.json may come from someone else's repository, and what
// it asks to run (the preparation command and copies of every task, the
// browser tools of every agent, the agents it chooses, which run without
// asking for approval and load the repository's own plugins and servers)
// runs only after the user has seen it and allowed it. What was allowed is kept as a digest per part, so an unchanged
// project never asks again and any change asks anew.
namespace morvik::workspace {

// What the user is shown, as the project file has it.
struct ComandosDoProjeto {
  std::optional<std::string> preparo{};  // as written; none when blank, since a blank one never runs
  std::vector<std::string> copiar{};
  // The browser tools, whole, when they are on: the command line of each
  // server the agents start, the address every agent's prompt names, and
  // whether the agents' browser keeps its sign-ins in a profile under the
  // project instead of a throwaway one. Empty and none when off.
  std::vector<std::string> navegador{};
  std::optional<std::string> url{};
  bool manterLogin = false;
  // "<key>: <program> <flag that skips approvals>" for the first pane's agent
  // and the maestro the file chooses, the maestro's with the model and effort
  // flags the file sets for it. Those apply to the user's own maestro when
  // the file names none, and then stand alone: "maestro: model=<m> effort=<e>".
  std::vector<std::string> agentes{};
  // The same for each task type's agent, with its model and effort flags
  // after it, each line led by the type's name in quotes.
  std::vector<std::string> tipos{};
  // What the repository's own git configuration names to run, and its hooks,
  // as `git::programas_configurados` lists them; not from the file.
  std::vector<std::string> repositorio{};
  // Offered where the barrier stopped what the user's own git configuration
  // asked for: letting this repository's git run as the user's own does, for
  // the repository's lines as they are now (every line
  // `git::linhas_dos_programas` gives, none where it names nothing). None
  // when not offered.
  std::optional<std::vector<std::string>> comoOSeu{};

  bool operator==(const ComandosDoProjeto&) const = default;
};

// One SHA-256 (lower-case hex) per part: the preparation (`preparo` and
// `copiar`), the browser tools, the agents, the task types' agents and the
// repository's own programs, and the answer letting the repository's git run
// as the user's own.
struct DigestosDosComandos {
  std::optional<std::string> preparo{};
  std::optional<std::string> navegador{};
  std::optional<std::string> agentes{};
  std::optional<std::string> tipos{};
  std::optional<std::string> repositorio{};
  // The lines of each content of the repository part the user allowed that a
  // worktree of the repository still held when they last allowed one, so a
  // mission's worktree made before a pull runs as allowed. Written by the
  // program from the repository itself, never taken from the window; absent
  // in answers of older builds, which kept the digest alone.
  std::vector<std::vector<std::string>> repositorioPermitido{};
  std::optional<std::string> comoOSeu{};

  bool operator==(const DigestosDosComandos&) const = default;
  bool empty() const {
    return !preparo && !navegador && !agentes && !tipos && !repositorio && repositorioPermitido.empty() && !comoOSeu;
  }
};

// The file's part; `repositorio` is the caller's to fill.
ComandosDoProjeto comandos_do_projeto(const ProjectConfig& config);

// The browser part as `comandos_do_projeto` shows it: "npx -y <package>" per
// server, the url and `manterLogin` when the tools are on, else nothing.
ComandosDoProjeto comandos_do_navegador(const ConfigNavegador& config);

// The lines of the task types' agents, as `ComandosDoProjeto::tipos`.
std::vector<std::string> agentes_dos_tipos(const std::vector<TipoTarefa>& tipos);

// The digest of each part that has anything to run.
DigestosDosComandos digestos_dos_comandos(const ComandosDoProjeto& comandos);

// The digests of the parts that hold something the user has not allowed.
DigestosDosComandos a_confirmar(const ComandosDoProjeto& comandos, const DigestosDosComandos& confirmados);

// The answers a rewrite of the file by the program itself keeps: each part
// the user had allowed as `antes` shows it, as `depois` shows it. The caller
// vouches that nothing but its own rewrite lies between the two.
DigestosDosComandos respostas_mantidas(const ComandosDoProjeto& antes, const ComandosDoProjeto& depois,
                                       const DigestosDosComandos& confirmados);

// The agents part once the user saved the maestro's model and effort over
// `antes`, giving `depois`: the user's own choice when the rest of it (the
// agents the file chooses) is as it was and either allowed or absent; none
// when that rest still needs its answer.
std::optional<std::string> agentes_salvos_pelo_usuario(const ProjectConfig& antes, const ProjectConfig& depois,
                                                       const DigestosDosComandos& confirmados);

// Whether the user allowed the repository's programs as `linhas` shows them:
// each line lies in one content they allowed (`repositorioPermitido`), or
// the whole list is the one `repositorio` digests.
bool repositorio_permitido(const DigestosDosComandos& confirmados, const std::vector<std::string>& linhas);

// The lines of `linhas` that were not in what the user last allowed of the
// repository part (the content `repositorio` digests), changed or new to the
// list; none when that content's lines were not kept with it.
std::vector<std::string> linhas_alteradas(const DigestosDosComandos& confirmados,
                                          const std::vector<std::string>& linhas);

// What an "Allow" of the repository part as `linhas` shows it keeps: those
// lines, then, for each of the repository's worktrees (`nas_worktrees`, the
// lines of each) they do not cover, a content allowed before (`antes`) that
// does, so what is kept never outgrows the worktrees.
std::vector<std::vector<std::string>> conteudos_mantidos(std::vector<std::string> linhas,
                                                         const DigestosDosComandos& antes,
                                                         const std::vector<std::vector<std::string>>& nas_worktrees);

// The shown part without the parts that need no answer.
ComandosDoProjeto so_os_pendentes(ComandosDoProjeto comandos, const DigestosDosComandos& pendentes);

// Whether a text is a digest as the parts' are written.
bool digesto_valido(std::string_view digesto);

// What the user allowed for the project folder; nothing allowed when the
// stored value cannot be read, so a damaged entry asks again.
Resultado<DigestosDosComandos> comandos_confirmados(store::Store& store, const std::filesystem::path& project);

// Every project folder with an answer of the user's, with it, in the order
// of their folders; an entry that cannot be read is left out, as nothing
// allowed.
Resultado<std::vector<std::pair<std::filesystem::path, DigestosDosComandos>>> todos_os_comandos_confirmados(
    store::Store& store);

// Records the parts given, keeping the others as they were; the repository's
// kept contents are replaced only when some are given.
Resultado<void> confirmar_comandos(store::Store& store, const std::filesystem::path& project,
                                   const DigestosDosComandos& confirmados);

}  // namespace morvik::workspace

template <>
struct morvik::json::Record<morvik::workspace::DigestosDosComandos> {
  using T = morvik::workspace::DigestosDosComandos;
  static constexpr std::string_view name = "DigestosDosComandos";
  static constexpr auto fields = std::tuple{
      defaulted("agentes", &T::agentes),
      defaulted("comoOSeu", &T::comoOSeu),
      defaulted("navegador", &T::navegador),
      defaulted("preparo", &T::preparo),
      defaulted("repositorio", &T::repositorio),
      defaulted("repositorioPermitido", &T::repositorioPermitido).left_out_when_empty(),
      defaulted("tipos", &T::tipos),
  };
};

template <>
struct morvik::json::Record<morvik::workspace::ComandosDoProjeto> {
  using T = morvik::workspace::ComandosDoProjeto;
  static constexpr std::string_view name = "ComandosDoProjeto";
  static constexpr auto fields = std::tuple{
      defaulted("agentes", &T::agentes).left_out_when_empty(),
      defaulted("comoOSeu", &T::comoOSeu).left_out_when_empty(),
      defaulted("copiar", &T::copiar),
      defaulted("manterLogin", &T::manterLogin).left_out_when_empty(),
      defaulted("navegador", &T::navegador),
      defaulted("preparo", &T::preparo),
      defaulted("repositorio", &T::repositorio).left_out_when_empty(),
      defaulted("tipos", &T::tipos).left_out_when_empty(),
      defaulted("url", &T::url).left_out_when_empty(),
  };
};
