#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/json.hpp"
#include "core/git/resumo.hpp"
#include "core/store/layout_codec.hpp"
#include "desktop/estado/workspace.hpp"

// The records the workspace and sharing commands answer, as copies taken
// under the workspace lock and written after it is released.
namespace morvik::estado {

// The open projects in tab order, the active one, their notices, the ones
// git sees no repository in and the ones git has not read yet.
struct WorkspaceView {
  std::vector<OpenProject> tabs;
  std::optional<std::int64_t> active;
  std::map<std::int64_t, std::string> warnings;
  std::set<std::int64_t> sem_git;
  std::set<std::int64_t> lendo_git;
};

WorkspaceView workspace_view(const Workspace& ws);

// The shared project and its layout.
struct PaineisCompartilhados {
  OpenProject projeto;
};

// Writes {"id","name","path"}; a path that is not UTF-8 fails the writer.
void write_project_ref(json::Writer& w, const OpenProject& project);
// The page's type of what write_project_ref writes.
std::string project_ref_ts(json::TiposTs& tipos);

}  // namespace morvik::estado

template <>
struct morvik::json::Codec<morvik::estado::WorkspaceView> {
  static constexpr bool may_fail = true;
  static void write(Writer& w, const morvik::estado::WorkspaceView& view);
  static std::string ts(TiposTs& tipos);
};

template <>
struct morvik::json::Codec<morvik::estado::PaineisCompartilhados> {
  static constexpr bool may_fail = true;
  static void write(Writer& w, const morvik::estado::PaineisCompartilhados& view);
  static std::string ts(TiposTs& tipos);
};

template <>
struct morvik::json::Record<morvik::git::GitResumo> {
  using T = morvik::git::GitResumo;
  static constexpr std::string_view name = "GitResumo";
  static constexpr auto fields = std::tuple{
      json::optional("branch", &T::branch),
      json::required("alteracoes", &T::alteracoes),
      json::optional("a_frente", &T::a_frente),
      json::optional("atras", &T::atras),
  };
};

template <>
struct morvik::json::Record<morvik::git::GitNaBarra> {
  using T = morvik::git::GitNaBarra;
  static constexpr std::string_view name = "GitNaBarra";
  static constexpr auto fields = std::tuple{
      json::optional("resumo", &T::resumo),
      json::optional("recusa", &T::recusa),
      json::required("pergunta", &T::pergunta),
  };
};
