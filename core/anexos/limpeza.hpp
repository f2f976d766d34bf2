#pragma once
// Old attachments go when their project opens: ordinary panes' copies after
// 30 days, request drafts after one day. Mission folders are the mission
// code's to remove.
#include <chrono>
#include <cstddef>
#include <filesystem>

#include "core/base/erro.hpp"

namespace morvik::anexos {

// Deletes the files and links in the attachments root (hidden names and
// folders kept) older than `days` at `now`; stops at the first deletion that
// fails. A root that is linked or missing deletes nothing.
Resultado<std::size_t> purge_old_attachments(const std::filesystem::path& project,
                                             std::chrono::system_clock::time_point now, int days);

// The clean-up at opening: the purge over 30 days, then the drafts over one
// day. Never fails; what goes wrong is a warning to the log.
void clean_project_attachments(const std::filesystem::path& project, std::chrono::system_clock::time_point now);

}  // namespace morvik::anexos
