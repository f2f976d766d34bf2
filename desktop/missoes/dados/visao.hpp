#pragma once
// The views of a mission the UI receives, built fresh from the held mission.
// Everything here only reads; the caller holds the missions lock.
#include <utility>
#include <vector>

#include "desktop/estado/missao_aberta.hpp"
#include "desktop/missoes/dados/registros.hpp"

namespace morvik::missoes {

using estado::OpenMission;
using estado::TaskNote;

// Every view takes the next number of one process-wide counter, from 1.
MissionView mission_view(const OpenMission& mission);

// One view per task in the order given; `vivo` is false.
std::vector<TaskView> task_views(const std::vector<const maestro::Task*>& tasks, const OpenMission& mission,
                                 const std::vector<TaskNote>& notes);

// The resource views and the board lines of the active tasks; holders,
// queues and lines show only while the mission executes or consolidates.
std::pair<std::vector<ResourceView>, std::vector<TaskNote>> collect_resource_views(const OpenMission& mission);

// One view per open mission, ascending id.
std::vector<MissionView> collect_mission_views(const estado::MissionRegistry& missions);

bool same_resource_views(const std::vector<ResourceView>& a, const std::vector<ResourceView>& b);

}  // namespace morvik::missoes
