#pragma once
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "core/base/json_record.hpp"

namespace morvik::agents {

// A model an agent offers: the id passed to its command line and the label
// shown to the user.
struct ModeloConhecido {
  std::string id;
  std::string rotulo;

  bool operator==(const ModeloConhecido&) const = default;
};

// The built-in list of a kind, a fresh copy each call. Claude Code's entries
// are aliases ("opus", ...), resolved against the live list where a full id
// is needed.
std::vector<ModeloConhecido> known_models(AgentKind kind);

// The lists the agents' own command lines reported, one per kind at most.
// Readers copy under a shared lock; the writer replaces a kind's list whole.
class LiveCatalogue {
 public:
  // An empty list is dropped: the kind keeps the list it had.
  void set_live_models(AgentKind kind, std::vector<ModeloConhecido> models);
  std::optional<std::vector<ModeloConhecido>> live_models_for(AgentKind kind) const;
  // The live list when there is one, else the built-in list; never empty.
  std::vector<ModeloConhecido> models_for(AgentKind kind) const;

 private:
  mutable std::shared_mutex mutex_;
  std::vector<std::pair<AgentKind, std::vector<ModeloConhecido>>> entries_;
};

// The process's catalogue.
LiveCatalogue& live_catalogue();

void set_live_models(AgentKind kind, std::vector<ModeloConhecido> models);
std::optional<std::vector<ModeloConhecido>> live_models_for(AgentKind kind);
std::vector<ModeloConhecido> models_for(AgentKind kind);

}  // namespace morvik::agents

template <>
struct morvik::json::Record<morvik::agents::ModeloConhecido> {
  using T = morvik::agents::ModeloConhecido;
  static constexpr std::string_view name = "ModeloConhecido";
  static constexpr auto fields = std::tuple{
      json::required("id", &T::id),
      json::required("rotulo", &T::rotulo),
  };
};
