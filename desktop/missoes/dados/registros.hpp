/*
 * Pairs each struct with a table, further down, that ties its JSON keys to its members and sets
 * what happens when a key is missing or a value is empty. Stored text goes through the column
 * readers into the two data records, while the views carry typed values to and from the UI. A
 * member without an entry in its table would be neither written nor read, so the struct and its
 * table change together. The order of the entries counts as well: it is the order of the written
 * keys, and a record can also be read from an array by position.
 */
#pragma once
// The records a mission is stored and shown as: the data columns of the
// mission and task rows, and the views the UI receives.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "core/base/erro.hpp"
#include "core/base/json.hpp"
#include "core/maestro/mission.hpp"
#include "core/maestro/registros.hpp"
#include "desktop/estado/missao_aberta.hpp"

namespace morvik::missoes {

using estado::Integracao;
using estado::Limpeza;
using estado::ResourceView;

// A task's values that have no column of their own (the task row's `dados`).
struct TaskDados {
  // Left out of the text while empty, unlike ajustes, which is written as [].
  std::vector<std::string> anexos{};
  std::optional<std::string> base_tarefa{};
  std::optional<maestro::AceiteResultado> aceite_resultado{};
  std::optional<std::int32_t> aceite_codigo{};
  std::vector<std::string> ajustes{};
  // Zero is not written; a missing key reads back as zero, so both forms mean the same.
  std::uint32_t ajustes_automaticos = 0;
  std::optional<std::string> aviso{};
  bool conflito_dependencias = false;
  std::vector<std::string> merges_pendentes{};
  std::vector<std::string> marcadores{};
  std::optional<std::string> tipo{};
  std::optional<std::string> modelo{};
  std::optional<Esforco> esforco{};
  std::vector<std::string> recursos{};
  // Whole seconds since the epoch at the save that first saw the task in its current state. Zero
  // means no stamp and is left out of the text; a save at 1000 that finds a changed state writes
  // "estado_desde":1000.
  std::int64_t estado_desde = 0;
  std::optional<std::string> ponta{};

  bool operator==(const TaskDados&) const = default;
};

// A mission's values that have no column of their own (the mission row's `dados`).
struct MissionDados {
  std::optional<maestro::Conflito> conflito{};
  std::optional<std::string> erro{};
  // Empty is written as null, so a stored record shows the key even when there is no earlier state
  // to name.
  std::optional<maestro::MissionState> anterior{};
  std::optional<Integracao> integracao{};
  std::optional<std::string> merge_commit{};
  std::optional<Limpeza> limpeza{};
  std::optional<maestro::Consolidacao> consolidacao{};
  // This list and the next are the only mission values dropped from the text when empty.
  std::vector<maestro::Recurso> recursos{};
  std::vector<maestro::AvisoGeral> avisos{};

  bool operator==(const MissionDados&) const = default;
};

// One task as the UI sees it; the plan editor sends these back.
struct TaskView {
  // 32 bits wide, while the task row holds 64: a stored id outside the range, such as -1 or
  // 4294967296, keeps the whole mission from opening.
  std::uint32_t id = 0;
  std::uint32_t ordem = 0;
  std::string titulo{};
  std::string descricao{};
  AgentKind agente = AgentKind::claude;
  std::vector<std::uint32_t> depende_de{};
  std::vector<std::string> area{};
  std::optional<std::string> aceite{};
  // Also the state a task takes when the sender leaves the key out.
  maestro::TaskState estado = maestro::TaskState::aguardando;
  std::optional<std::string> branch{};
  std::optional<std::string> worktree{};
  std::optional<std::string> painel{};
  std::optional<std::string> resumo{};
  std::optional<std::string> motivo{};
  std::vector<std::string> commits{};
  bool vivo = false;
  std::optional<std::string> base_tarefa{};
  std::optional<maestro::AceiteResultado> aceite_resultado{};
  std::optional<std::int32_t> aceite_codigo{};
  std::vector<std::string> ajustes{};
  std::uint32_t ajustes_automaticos = 0;
  std::optional<std::string> aviso{};
  // Has a column of its own in the task row, which is why TaskDados does not carry it.
  std::optional<maestro::PausaUso> pausa_uso{};
  bool uso_liberado = false;
  bool conflito_dependencias = false;
  // Optional here although TaskDados holds a plain list: a sender that omits the key can be told
  // from one that sends an empty list.
  std::optional<std::vector<std::string>> anexos{};
  std::optional<std::string> tipo{};
  std::optional<std::string> modelo{};
  std::optional<Esforco> esforco{};
  std::vector<std::string> recursos{};
  std::optional<std::string> esperando_recurso{};
  std::optional<std::string> nota{};
  std::optional<std::int64_t> nota_em{};
  // After the record's own fields, so that an array of those still reads.
  bool aguarda_confirmacao = false;

  bool operator==(const TaskView&) const = default;
};

// The conflict part of a MissionView, nested in it through its own table. The task number may be
// absent; the other values are required.
struct ConflitoView {
  maestro::EtapaConflito etapa = maestro::EtapaConflito::integracao;
  std::string pasta{};
  std::vector<std::string> arquivos{};
  std::optional<std::uint32_t> tarefa{};
  std::string painel{};

  bool operator==(const ConflitoView&) const = default;
};

// One entry of a mission view's avisos_gerais. The two lists are always present, even when empty,
// so a reader need not test for them.
struct AvisoGeralView {
  std::string texto{};
  std::int64_t em = 0;
  std::vector<std::uint32_t> entregue{};
  std::vector<std::uint32_t> pendentes{};

  bool operator==(const AvisoGeralView&) const = default;
};

// A whole mission as the UI sees it, built fresh for every answer and event.
struct MissionView {
  std::uint64_t seq = 0;
  std::int64_t id = 0;
  std::int64_t project_id = 0;
  std::string project_name{};
  std::string pedido{};
  // The state of a mission before its plan is ready, and so the value a view starts from until the
  // builder sets another.
  maestro::MissionState estado = maestro::MissionState::planejando;
  AgentKind agente_maestro = AgentKind::claude;
  std::optional<std::string> painel_maestro{};
  std::optional<std::string> erro{};
  std::optional<std::string> aviso{};
  std::vector<TaskView> tarefas{};
  std::optional<std::string> base_branch{};
  std::optional<Integracao> integracao{};
  std::optional<ConflitoView> conflito{};
  std::optional<std::string> merge_commit{};
  std::optional<Limpeza> limpeza{};
  std::int64_t criada_em = 0;
  std::vector<std::string> anexos{};
  std::optional<std::string> aceite_final{};
  std::optional<maestro::Consolidacao> consolidacao{};
  std::optional<std::string> painel_consolidacao{};
  bool consolidacao_viva = false;
  std::vector<ResourceView> recursos{};
  std::vector<AvisoGeralView> avisos_gerais{};

  bool operator==(const MissionView&) const = default;
};

// The column readers: a NULL column never reaches them.
Resultado<TaskDados> deserialize_task_dados_json(std::string_view text);
// Text that parses can still fail here: "[1]" gives an error about the integer, and the mission
// that owns the row is then left out of the load.
Resultado<maestro::PausaUso> deserialize_pausa_uso_json(std::string_view text);
// Broken text such as "{" comes back as an error rather than as an empty record, so damaged data
// is not mistaken for a mission without any.
Resultado<MissionDados> deserialize_mission_dados_json(std::string_view text);
// The `tasks` argument of the plan editor.
Resultado<std::vector<TaskView>> deserialize_task_view_vec(const nlohmann::json& value);

// Returns plain text with no error result, so a caller has no failure to handle at this point.
std::string mission_view_to_json(const MissionView& view);

}  // namespace morvik::missoes

// Every key may be missing when read and then keeps the member's default, so rows written before a
// key existed still load. Adding a value this way needs no change to stored rows.
template <>
struct morvik::json::Record<morvik::missoes::TaskDados> {
  using T = morvik::missoes::TaskDados;
  static constexpr std::string_view name = "TaskDados";
  // Keys marked left_out_when_empty vanish when their value is empty, zero or false; the rest are
  // written regardless. A fresh task therefore stores "aviso":null and "ajustes":[] but no
  // "marcadores". Adding or removing the mark changes the stored text, which the tests compare
  // word for word.
  static constexpr auto fields = std::tuple{
      json::defaulted("anexos", &T::anexos).left_out_when_empty(),
      json::defaulted("base_tarefa", &T::base_tarefa),
      json::defaulted("aceite_resultado", &T::aceite_resultado),
      json::defaulted("aceite_codigo", &T::aceite_codigo),
      json::defaulted("ajustes", &T::ajustes),
      json::defaulted("ajustes_automaticos", &T::ajustes_automaticos).left_out_when_empty(),
      json::defaulted("aviso", &T::aviso),
      json::defaulted("conflito_dependencias", &T::conflito_dependencias).left_out_when_empty(),
      json::defaulted("merges_pendentes", &T::merges_pendentes).left_out_when_empty(),
      json::defaulted("marcadores", &T::marcadores).left_out_when_empty(),
      json::defaulted("tipo", &T::tipo).left_out_when_empty(),
      json::defaulted("modelo", &T::modelo).left_out_when_empty(),
      json::defaulted("esforco", &T::esforco).left_out_when_empty(),
      json::defaulted("recursos", &T::recursos).left_out_when_empty(),
      json::defaulted("estado_desde", &T::estado_desde).left_out_when_empty(),
      json::defaulted("ponta", &T::ponta).left_out_when_empty(),
  };
};

// The first seven keys are always written, as null when empty, so saving a mission without data
// gives a record of seven nulls; recursos and avisos appear only once they hold something.
template <>
struct morvik::json::Record<morvik::missoes::MissionDados> {
  using T = morvik::missoes::MissionDados;
  static constexpr std::string_view name = "MissionDados";
  static constexpr auto fields = std::tuple{
      json::defaulted("conflito", &T::conflito),
      json::defaulted("erro", &T::erro),
      json::defaulted("anterior", &T::anterior),
      json::defaulted("integracao", &T::integracao),
      json::defaulted("merge_commit", &T::merge_commit),
      json::defaulted("limpeza", &T::limpeza),
      json::defaulted("consolidacao", &T::consolidacao),
      json::defaulted("recursos", &T::recursos).left_out_when_empty(),
      json::defaulted("avisos", &T::avisos).left_out_when_empty(),
  };
};

// Only id, titulo and agente must be present, so the plan editor may send back a short task and
// the other members keep their defaults. A task lacking one of the three makes the read of the
// whole list fail.
template <>
struct morvik::json::Record<morvik::missoes::TaskView> {
  using T = morvik::missoes::TaskView;
  static constexpr std::string_view name = "TaskView";
  // No entry is dropped when empty, unlike in TaskDados, so the UI receives the same keys for
  // every task. New entries belong at the end: inserting one earlier would shift the positions on
  // which the array form depends.
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::defaulted("ordem", &T::ordem),
      json::required("titulo", &T::titulo),
      json::defaulted("descricao", &T::descricao),
      json::required("agente", &T::agente),
      json::defaulted("depende_de", &T::depende_de),
      json::defaulted("area", &T::area),
      json::defaulted("aceite", &T::aceite),
      json::defaulted("estado", &T::estado),
      json::defaulted("branch", &T::branch),
      json::defaulted("worktree", &T::worktree),
      json::defaulted("painel", &T::painel),
      json::defaulted("resumo", &T::resumo),
      json::defaulted("motivo", &T::motivo),
      json::defaulted("commits", &T::commits),
      json::defaulted("vivo", &T::vivo),
      json::defaulted("base_tarefa", &T::base_tarefa),
      json::defaulted("aceite_resultado", &T::aceite_resultado),
      json::defaulted("aceite_codigo", &T::aceite_codigo),
      json::defaulted("ajustes", &T::ajustes),
      json::defaulted("ajustes_automaticos", &T::ajustes_automaticos),
      json::defaulted("aviso", &T::aviso),
      json::defaulted("pausa_uso", &T::pausa_uso),
      json::defaulted("uso_liberado", &T::uso_liberado),
      json::defaulted("conflito_dependencias", &T::conflito_dependencias),
      json::defaulted("anexos", &T::anexos),
      json::defaulted("tipo", &T::tipo),
      json::defaulted("modelo", &T::modelo),
      json::defaulted("esforco", &T::esforco),
      json::defaulted("recursos", &T::recursos),
      json::defaulted("esperando_recurso", &T::esperando_recurso),
      json::defaulted("nota", &T::nota),
      json::defaulted("nota_em", &T::nota_em),
      json::defaulted("aguarda_confirmacao", &T::aguarda_confirmacao),
  };
};

// The task number is the one optional entry, matching the one member that can be empty.
template <>
struct morvik::json::Record<morvik::missoes::ConflitoView> {
  using T = morvik::missoes::ConflitoView;
  static constexpr std::string_view name = "ConflitoView";
  static constexpr auto fields = std::tuple{
      json::required("etapa", &T::etapa),       json::required("pasta", &T::pasta),
      json::required("arquivos", &T::arquivos), json::optional("tarefa", &T::tarefa),
      json::required("painel", &T::painel),
  };
};

// Nothing is defaulted here: an empty list is sent as such, and a record lacking any of the four
// keys does not read.
template <>
struct morvik::json::Record<morvik::missoes::AvisoGeralView> {
  using T = morvik::missoes::AvisoGeralView;
  static constexpr std::string_view name = "AvisoGeralView";
  static constexpr auto fields = std::tuple{
      json::required("texto", &T::texto),
      json::required("em", &T::em),
      json::required("entregue", &T::entregue),
      json::required("pendentes", &T::pendentes),
  };
};

// Entries follow the member types: each std::optional member is declared optional and all others
// required. Keep that pairing when adding a member, since a required key promises the reader a
// value.
template <>
struct morvik::json::Record<morvik::missoes::MissionView> {
  using T = morvik::missoes::MissionView;
  static constexpr std::string_view name = "MissionView";
  static constexpr auto fields = std::tuple{
      json::required("seq", &T::seq),
      json::required("id", &T::id),
      json::required("project_id", &T::project_id),
      json::required("project_name", &T::project_name),
      json::required("pedido", &T::pedido),
      json::required("estado", &T::estado),
      json::required("agente_maestro", &T::agente_maestro),
      json::optional("painel_maestro", &T::painel_maestro),
      json::optional("erro", &T::erro),
      json::optional("aviso", &T::aviso),
      json::required("tarefas", &T::tarefas),
      json::optional("base_branch", &T::base_branch),
      json::optional("integracao", &T::integracao),
      json::optional("conflito", &T::conflito),
      json::optional("merge_commit", &T::merge_commit),
      json::optional("limpeza", &T::limpeza),
      json::required("criada_em", &T::criada_em),
      json::required("anexos", &T::anexos),
      json::optional("aceite_final", &T::aceite_final),
      json::optional("consolidacao", &T::consolidacao),
      json::optional("painel_consolidacao", &T::painel_consolidacao),
      json::required("consolidacao_viva", &T::consolidacao_viva),
      json::required("recursos", &T::recursos),
      json::required("avisos_gerais", &T::avisos_gerais),
  };
};
