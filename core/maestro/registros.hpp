/*
 * Ties enum values and record members to their JSON texts through compile-time tables that the
 * JSON templates look up by type. Records build on one another, so the etapa of a Conflito is read
 * through the EtapaConflito table. The keys are a contract with data already stored. Renaming a
 * required one makes old records fail to read, and renaming a defaulted one quietly loses its old
 * value, because the reader skips unknown keys and keeps the member's initial value.
 */
#pragma once
// The JSON forms of the maestro's model records, as the store keeps them in a
// mission's and a task's data columns and as the UI receives them.
#include <array>
#include <string_view>
#include <tuple>

#include "core/base/agent_kind.hpp"
#include "core/base/json_record.hpp"
#include "core/maestro/mission.hpp"
#include "core/maestro/mission_state.hpp"

// "integrando" and "integrada" are the texts of an earlier version; they read
// as the states that replaced them and are never written.
template <>
struct morvik::json::Enum<morvik::maestro::MissionState> {
  static constexpr std::string_view name = "MissionState";
  using S = morvik::maestro::MissionState;
  // Fifteen texts cover thirteen states: "consolidando" and "integrando" share one, as do
  // "consolidada" and "integrada". Removing either older text would make missions stored with it
  // unreadable.
  static constexpr std::array<EnumName<S>, 15> names{{
      {"planejando", S::planejando},
      {"plano_pronto", S::plano_pronto},
      {"executando", S::executando},
      {"concluida", S::concluida},
      {"cancelada", S::cancelada},
      {"consolidando", S::consolidando},
      {"integrando", S::consolidando},
      {"conflito_integracao", S::conflito_integracao},
      {"consolidada", S::consolidada},
      {"integrada", S::consolidada},
      {"consolidacao_incompleta", S::consolidacao_incompleta},
      {"voltando", S::voltando},
      {"levando", S::levando},
      {"conflito_final", S::conflito_final},
      {"limpando", S::limpando},
  }};
};

template <>
struct morvik::json::Enum<morvik::maestro::TaskState> {
  static constexpr std::string_view name = "TaskState";
  using S = morvik::maestro::TaskState;
  // The size is written out, so a new state needs it raised as well: too small a number does not
  // compile, while too large a one leaves empty entries at the end. Here "integrada" is a task
  // state of its own, not an older text as in the mission table.
  static constexpr std::array<EnumName<S>, 16> names{{
      {"aguardando", S::aguardando},
      {"na_fila", S::na_fila},
      {"preparando", S::preparando},
      {"trabalhando", S::trabalhando},
      {"esperando_voce", S::esperando_voce},
      {"pronta", S::pronta},
      {"bloqueada", S::bloqueada},
      {"falhou", S::falhou},
      {"preparo_falhou", S::preparo_falhou},
      {"conflito_nas_dependencias", S::conflito_nas_dependencias},
      {"testando", S::testando},
      {"em_revisao", S::em_revisao},
      {"aprovada", S::aprovada},
      {"descartada", S::descartada},
      {"integrada", S::integrada},
      {"pausada_por_uso", S::pausada_por_uso},
  }};
};

template <>
struct morvik::json::Enum<morvik::maestro::AceiteResultado> {
  static constexpr std::string_view name = "AceiteResultado";
  using A = morvik::maestro::AceiteResultado;
  // "falhou" is also a task state; each enum has its own table, so the two never meet.
  static constexpr std::array<EnumName<A>, 4> names{{
      {"passou", A::passou},
      {"falhou", A::falhou},
      {"sem_teste", A::sem_teste},
      {"interrompido", A::interrompido},
  }};
};

template <>
struct morvik::json::Enum<morvik::maestro::EtapaConflito> {
  static constexpr std::string_view name = "EtapaConflito";
  using E = morvik::maestro::EtapaConflito;
  // The extra braces are for the array inside std::array. E::final is a legal name because final
  // is a keyword only in certain places.
  static constexpr std::array<EnumName<E>, 2> names{{{"integracao", E::integracao}, {"final", E::final}}};
};

template <>
struct morvik::json::Record<morvik::maestro::PausaUso> {
  using T = morvik::maestro::PausaUso;
  static constexpr std::string_view name = "PausaUso";
  // The first four have no fallback, so a pause stored without one of them is refused.
  static constexpr auto fields = std::tuple{
      json::required("provedor", &T::provedor),
      json::required("janela", &T::janela),
      json::required("pct", &T::pct),
      json::required("origem", &T::origem),
      json::optional("reinicia_em", &T::reinicia_em),
      json::optional("sugestao", &T::sugestao),
  };
};

// A missing `simultaneas` is 2, the member's initial value.
template <>
struct morvik::json::Record<morvik::maestro::Recurso> {
  using T = morvik::maestro::Recurso;
  static constexpr std::string_view name = "Recurso";
  // validate_plan states the default of 2 a second time, because RawRecurso keeps an absent limit
  // apart from a written one. Changing the default means changing both places.
  static constexpr auto fields = std::tuple{
      json::required("nome", &T::nome),
      json::defaulted("descricao", &T::descricao),
      json::defaulted("simultaneas", &T::simultaneas),
  };
};

template <>
struct morvik::json::Record<morvik::maestro::AvisoGeral> {
  using T = morvik::maestro::AvisoGeral;
  static constexpr std::string_view name = "AvisoGeral";
  // A notice stored without entregue still reads and takes the member's initial value; texto and
  // em must be there.
  static constexpr auto fields = std::tuple{
      json::required("texto", &T::texto),
      json::required("em", &T::em),
      json::defaulted("entregue", &T::entregue),
  };
};

template <>
struct morvik::json::Record<morvik::maestro::Conflito> {
  using T = morvik::maestro::Conflito;
  static constexpr std::string_view name = "Conflito";
  // arquivos must be present even when the list is empty, while tarefa may be left out.
  static constexpr auto fields = std::tuple{
      json::required("etapa", &T::etapa),
      json::required("arquivos", &T::arquivos),
      json::optional("tarefa", &T::tarefa),
  };
};

template <>
struct morvik::json::Record<morvik::maestro::Consolidacao> {
  using T = morvik::maestro::Consolidacao;
  static constexpr std::string_view name = "Consolidacao";
  // With no required field, {} reads as a Consolidacao in its initial state. A field added here
  // should be defaulted too, or records already stored without it would stop reading.
  static constexpr auto fields = std::tuple{
      json::defaulted("resumo", &T::resumo),
      json::defaulted("motivo", &T::motivo),
      json::defaulted("aceite_codigo", &T::aceite_codigo),
      json::defaulted("aceite_sem_saida", &T::aceite_sem_saida),
      json::defaulted("sem_agente", &T::sem_agente),
      json::defaulted("aceite_rodou", &T::aceite_rodou),
  };
};
