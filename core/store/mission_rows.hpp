#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Mission and task rows as the store keeps them. States, agent kinds and the
// JSON texts in `dados` and `pausa_uso` pass through unchanged; only the list
// columns are converted.
namespace morvik::store {

struct MissionRow {
  std::int64_t id = 0;
  std::int64_t project_id = 0;
  std::string pedido;
  std::string estado;
  std::string agente_maestro;
  std::optional<std::string> painel_maestro;
  std::optional<std::string> base_commit;
  std::optional<std::string> base_branch;
  std::int64_t criada_em = 0;  // seconds since the Unix epoch
  bool aba_aberta = false;
  std::optional<std::string> erro;
  std::optional<std::string> aviso;
  std::optional<std::string> dados;
  std::vector<std::string> anexos;
  std::optional<std::string> aceite_final;

  bool operator==(const MissionRow&) const = default;
};

struct TaskRow {
  std::int64_t mission_id = 0;
  std::int64_t id = 0;
  std::int64_t ordem = 0;
  std::string titulo;
  std::string descricao;
  std::string agente;
  std::vector<std::int64_t> depende_de;
  std::vector<std::string> area;
  std::optional<std::string> aceite;
  std::string estado;
  std::optional<std::string> branch;
  std::optional<std::string> worktree;
  std::optional<std::string> painel;
  std::optional<std::string> resumo;
  std::optional<std::string> motivo;
  std::vector<std::string> commits;
  std::optional<std::string> dados;
  std::optional<std::string> pausa_uso;
  bool uso_liberado = false;

  bool operator==(const TaskRow&) const = default;
};

// A task that owns a worktree, for the usage report.
struct TaskWorktreeRow {
  std::int64_t project_id = 0;
  std::int64_t mission_id = 0;
  std::uint32_t id = 0;  // the stored id's low 32 bits
  std::string titulo;
  std::string worktree;

  bool operator==(const TaskWorktreeRow&) const = default;
};

struct LoadedMission {
  MissionRow mission;
  std::vector<TaskRow> tasks;
};

struct MissionPedido {
  std::int64_t id = 0;
  std::string pedido;

  bool operator==(const MissionPedido&) const = default;
};

}  // namespace morvik::store
