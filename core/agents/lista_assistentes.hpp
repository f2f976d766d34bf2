#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/agents/assistentes.hpp"
#include "core/base/agent_kind.hpp"
#include "core/base/json.hpp"

namespace morvik::agents {

// What the onboarding screen offers for one assistant.
enum class AcaoAssistente { entrar, instalar, manual };

// One assistant as the UI shows it: installed or not, and what can be done.
// `comando` is set only with `instalar`, `motivo` only with `manual`.
struct Assistente {
  std::string id;
  AgentKind agente = AgentKind::claude;
  std::string nome;
  bool instalado = false;
  AcaoAssistente acao = AcaoAssistente::manual;
  std::optional<std::string> comando;
  std::optional<std::string> motivo;
  std::string url_manual;
};

// The recipe's program and arguments joined by single blanks.
std::string install_command_text(const InstallRecipe& recipe);

// Every row of the assistant table, in table order, judged against
// `search_path`; texts in the UI language in force now.
std::vector<Assistente> list_assistants(std::string_view search_path);

}  // namespace morvik::agents

template <>
struct morvik::json::Enum<morvik::agents::AcaoAssistente> {
  static constexpr std::string_view name = "AcaoAssistente";
  using A = morvik::agents::AcaoAssistente;
  static constexpr std::array<EnumName<A>, 3> names{{
      {"entrar", A::entrar},
      {"instalar", A::instalar},
      {"manual", A::manual},
  }};
};

template <>
struct morvik::json::Record<morvik::agents::Assistente> {
  using T = morvik::agents::Assistente;
  static constexpr std::string_view name = "Assistente";
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),         json::required("agente", &T::agente),
      json::required("nome", &T::nome),     json::required("instalado", &T::instalado),
      json::required("acao", &T::acao),     json::required("comando", &T::comando),
      json::required("motivo", &T::motivo), json::required("url_manual", &T::url_manual),
  };
};
