#pragma once
// A mission as the application holds it in memory: the maestro's model and
// everything the rules never touch (project, request, panes, branches,
// worktrees, integration and cleanup records, the watchers' bookkeeping).
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "core/base/json_record.hpp"
#include "core/maestro/mission.hpp"
#include "core/maestro/registros.hpp"
#include "desktop/estado/guarded.hpp"

namespace morvik::estado {

// The integration branch and worktree of a mission being consolidated.
struct Integracao {
  std::string branch{};
  std::string worktree{};
  std::optional<std::string> commit{};
  std::optional<std::string> base_ref{};

  bool operator==(const Integracao&) const = default;
};

struct Mantido {
  std::string caminho{};
  std::string motivo{};
  // What removing it would lose, as paths inside it.
  std::vector<std::string> arquivos{};

  bool operator==(const Mantido&) const = default;
};

// What the last cleanup removed and kept.
struct Limpeza {
  std::vector<std::string> removidos{};
  std::vector<Mantido> mantidos{};
  std::vector<std::string> branches_apagados{};

  bool operator==(const Limpeza&) const = default;
};

// The holder of a resource's turn; times in whole seconds.
struct UsoRecurso {
  std::int64_t missao = 0;
  std::uint32_t tarefa = 0;
  std::int64_t desde = 0;
  std::string comando{};

  bool operator==(const UsoRecurso&) const = default;
};

struct FilaRecurso {
  std::int64_t missao = 0;
  std::uint32_t tarefa = 0;
  std::int64_t desde = 0;

  bool operator==(const FilaRecurso&) const = default;
};

// A shared resource as the UI shows it.
struct ResourceView {
  std::string nome{};
  std::string descricao{};
  std::uint64_t simultaneas = 0;
  std::optional<UsoRecurso> usando{};
  std::vector<FilaRecurso> fila{};

  bool operator==(const ResourceView&) const = default;
};

// A task's board line: its text, the task, and the line's time in seconds.
struct TaskNote {
  std::string texto{};
  std::uint32_t tarefa = 0;
  std::int64_t em = 0;

  bool operator==(const TaskNote&) const = default;
};

// The last reading of the mission's resource turns and task board lines.
struct CoordinationSnapshot {
  std::vector<ResourceView> recursos{};
  std::vector<TaskNote> notas{};

  bool operator==(const CoordinationSnapshot&) const = default;
};

// The plan file's size and last-write time when it was last read.
struct PlanSignature {
  std::uint64_t size = 0;
  std::optional<std::uint64_t> written{};

  bool operator==(const PlanSignature&) const = default;
};

// What the application keeps per task beside the model.
struct TaskRuntime {
  std::vector<std::string> commits{};
  std::optional<std::string> branch{};
  // The branch's commit when the mission's clean-up came to delete it, so
  // the task's diff outlives the branch.
  std::optional<std::string> ponta{};
  std::optional<std::string> worktree{};
  std::optional<std::string> painel{};
  std::uint64_t estado_desde = 0;  // seconds since the epoch when it entered `estado_registrado`; 0 unknown
  // Set by a retry before it closes the task's pane, so the pane's end is
  // expected; cleared when the agent starts again. Never stored.
  bool reiniciando = false;
  // Set while the task's start waits for the user to allow the project's own
  // commands; the answer starts it again or fails its preparation. Never stored.
  bool aguarda_confirmacao = false;
  // Set while the task's result waits for that answer: its leftover commit
  // failed while the repository's programs were held. "Allow" takes the
  // result again; "Don't allow" takes it with the commit's failure. Never stored.
  bool resultado_aguarda_confirmacao = false;
  // The same for the user's "Mark ready": its agent is stopped already;
  // "Allow" commits and marks it ready, "Don't allow" takes the commit's
  // failure. Never stored.
  bool pronta_aguarda_confirmacao = false;
  std::optional<maestro::TaskState> estado_registrado{};

  bool operator==(const TaskRuntime&) const = default;
};

struct OpenMission {
  maestro::Mission mission{};
  std::string project_name{};
  std::filesystem::path project_path{};
  std::string pedido{};
  std::optional<std::string> painel_maestro{};
  std::optional<std::string> base_commit{};
  std::optional<std::string> base_branch{};
  std::map<std::uint32_t, TaskRuntime> tarefas_vivas{};
  std::optional<std::string> erro{};
  std::optional<std::string> aviso{};
  std::optional<std::string> status_inicial{};  // git status when planning began; never stored
  std::optional<Integracao> integracao{};
  std::optional<std::string> merge_commit{};
  std::optional<Limpeza> limpeza{};
  std::vector<std::string> anexos{};
  std::optional<std::string> aceite_final{};
  // In memory only, from here to `quadro_verificado_em`.
  std::optional<CoordinationSnapshot> leitura_coordenacao{};
  std::optional<std::uint64_t> plano_lido_hash{};
  std::optional<std::uint64_t> plano_tomado_hash{};
  std::optional<PlanSignature> plano_assinatura{};
  std::optional<std::chrono::steady_clock::time_point> plano_lido_em{};
  std::optional<std::chrono::steady_clock::time_point> quadro_verificado_em{};  // last coordination reading
  std::int64_t project_id = 0;
  std::int64_t criada_em = 0;
  std::int64_t quadro_gravado_em = 0;  // never stored
  std::uint32_t planos_invalidos = 0;  // never stored
  std::uint32_t leituras_iguais = 0;   // never stored
  // A save that failed is tried again by the next watcher pass; never stored.
  bool gravacao_pendente = false;
  bool aba_aberta = true;
  AgentKind agente_maestro = AgentKind::claude;

  bool operator==(const OpenMission&) const = default;
};

// The outcome of finishing a merge a restart interrupted.
struct MergeNothingToDo {
  bool operator==(const MergeNothingToDo&) const = default;
};
struct MergeConcluded {
  std::string commit{};
  bool operator==(const MergeConcluded&) const = default;
};
struct MergeAborted {
  bool operator==(const MergeAborted&) const = default;
};
using InterruptedMergeOutcome = std::variant<MergeNothingToDo, MergeConcluded, MergeAborted>;

struct MergeOutcome {
  std::int64_t mission = 0;
  Resultado<InterruptedMergeOutcome> result{};
};

// Filled by background threads, drained by the mission watcher; its lock is
// its own, never the missions lock.
using MergeOutcomeQueue = Guarded<std::vector<MergeOutcome>>;

struct MissionRegistry {
  std::map<std::int64_t, OpenMission> missions{};  // ascending id
  std::shared_ptr<MergeOutcomeQueue> inbox = std::make_shared<MergeOutcomeQueue>();
};

}  // namespace morvik::estado

template <>
struct morvik::json::Record<morvik::estado::Integracao> {
  using T = morvik::estado::Integracao;
  static constexpr std::string_view name = "Integracao";
  static constexpr auto fields = std::tuple{
      json::required("branch", &T::branch),
      json::required("worktree", &T::worktree),
      json::optional("commit", &T::commit),
      json::defaulted("base_ref", &T::base_ref),
  };
};

template <>
struct morvik::json::Record<morvik::estado::Mantido> {
  using T = morvik::estado::Mantido;
  static constexpr std::string_view name = "Mantido";
  static constexpr auto fields = std::tuple{json::required("caminho", &T::caminho),
                                            json::required("motivo", &T::motivo),
                                            json::defaulted("arquivos", &T::arquivos)};
};

template <>
struct morvik::json::Record<morvik::estado::Limpeza> {
  using T = morvik::estado::Limpeza;
  static constexpr std::string_view name = "Limpeza";
  static constexpr auto fields = std::tuple{
      json::required("removidos", &T::removidos),
      json::required("mantidos", &T::mantidos),
      json::required("branches_apagados", &T::branches_apagados),
  };
};

template <>
struct morvik::json::Record<morvik::estado::UsoRecurso> {
  using T = morvik::estado::UsoRecurso;
  static constexpr std::string_view name = "UsoRecurso";
  static constexpr auto fields = std::tuple{json::required("missao", &T::missao), json::required("tarefa", &T::tarefa),
                                            json::required("desde", &T::desde), json::required("comando", &T::comando)};
};

template <>
struct morvik::json::Record<morvik::estado::FilaRecurso> {
  using T = morvik::estado::FilaRecurso;
  static constexpr std::string_view name = "FilaRecurso";
  static constexpr auto fields = std::tuple{json::required("missao", &T::missao), json::required("tarefa", &T::tarefa),
                                            json::required("desde", &T::desde)};
};

template <>
struct morvik::json::Record<morvik::estado::ResourceView> {
  using T = morvik::estado::ResourceView;
  static constexpr std::string_view name = "ResourceView";
  static constexpr auto fields = std::tuple{json::required("nome", &T::nome),
                                            json::required("descricao", &T::descricao),
                                            json::required("simultaneas", &T::simultaneas),
                                            json::defaulted("usando", &T::usando), json::defaulted("fila", &T::fila)};
};
