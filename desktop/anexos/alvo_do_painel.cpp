/*
 * Works out the folder for a pane's attachments and whether the pane counts as an agent's. A pane
 * with a mission role takes its project from the open missions and its destination from the kind
 * of role; one without a role is looked up in the open projects. The destination then becomes a
 * subfolder, which is checked before it is handed out.
 */
#include "desktop/anexos/alvo_do_painel.hpp"

#include <optional>
#include <variant>

#include "core/anexos/pastas.hpp"
#include "core/git/gitignore.hpp"
#include "core/workspace/layout.hpp"

namespace morvik::anexos {
namespace {

struct Placement {
  std::filesystem::path project;
  DestinoAnexo destino;
  bool agent_pane = false;
};

std::optional<std::filesystem::path> mission_project_folder(estado::AppState& st, std::int64_t mission) {
  auto missions = st.open_missions.lock();
  const auto found = missions->missions.find(mission);
  if (found == missions->missions.end()) return std::nullopt;
  return found->second.project_path;
}

std::optional<Placement> place_mission_pane(estado::AppState& st, const estado::PaneRole& role) {
  auto project = mission_project_folder(st, estado::mission_of(role));
  if (!project) return std::nullopt;
  struct Target {
    Placement operator()(const estado::MaestroPane& p) const { return {{}, destino::Pedido{p.mission}, true}; }
    Placement operator()(const estado::ConsolidationPane& p) const { return {{}, destino::Pedido{p.mission}, true}; }
    Placement operator()(const estado::TaskPane& p) const { return {{}, destino::Tarefa{p.mission, p.task}, true}; }
    Placement operator()(const estado::ConflictPane&) const { return {{}, destino::Projeto{}, false}; }
  };
  auto placement = std::visit(Target{}, role);
  placement.project = std::move(*project);
  return placement;
}

std::optional<Placement> place_project_pane(estado::AppState& st, const std::string& pane, bool launched) {
  auto ws = st.workspace.lock();
  const auto* open = estado::find_project_of_pane(*ws, pane);
  if (open == nullptr) return std::nullopt;
  // Either sign makes it an agent pane: a recorded launch, or an agent set for it in the layout.
  // The path is copied while the workspace lock still protects `open`.
  return Placement{open->path, destino::Projeto{}, launched || workspace::pane_agent(open->layout, pane).has_value()};
}

}  // namespace

Resultado<AttachmentTarget> attachment_target_for_pane(estado::AppState& st, const std::string& pane) {
  std::optional<estado::PaneRole> role;
  {
    // The role is copied out so that this lock is released before the lookups below take theirs.
    auto roles = st.pane_roles.lock();
    if (const auto found = roles->find(pane); found != roles->end()) role = found->second;
  }
  const bool launched = st.launches.lock()->contains(pane);
  // A role decides alone: if its mission is not open the pane is refused, with no second try among
  // the projects.
  const auto placement = role ? place_mission_pane(st, *role) : place_project_pane(st, pane, launched);
  if (!placement) return falha("painel_sem_projeto");
  // Reached only with a placement, so a refused pane does not get this far and its error comes
  // before any change on disk.
  git::ensure_project_gitignore(placement->project);
  auto folder = check_attachment_folder(placement->project, attachments_subdir(placement->project, placement->destino));
  if (!folder) return std::unexpected(folder.error());
  return AttachmentTarget{std::move(*folder), placement->agent_pane};
}

}  // namespace morvik::anexos
