/*
 * Declares the diff queries for a mission and for a task, and describes their result types as JSON
 * records. The records stand outside the missoes namespace because a template specialisation must
 * be declared in a namespace that encloses the template. Code that converts these types to JSON
 * has to include this header first.
 */
#pragma once
#include <cstdint>
#include <string>
#include <tuple>

#include "core/base/erro.hpp"
#include "core/base/json_record.hpp"
#include "core/git/diff.hpp"
#include "desktop/estado/app_state.hpp"

// What a task's branch or the mission's integration branch changed.
namespace morvik::missoes {

// The integration branch against the mission's base commit.
Resultado<git::DiffSummary> mission_diff(estado::AppState& st, std::int64_t mission);
// Uses the same two revisions as the mission summary, so a path listed there can be asked for
// here.
Resultado<git::FileDiff> mission_diff_file(estado::AppState& st, std::int64_t mission, const std::string& path);

// The task's branch against its own base commit, else the mission's.
Resultado<git::DiffSummary> task_diff(estado::AppState& st, std::int64_t mission, std::uint32_t task);
// Uses the same two revisions as the task summary, including its fallback once the branch is
// deleted.
Resultado<git::FileDiff> task_diff_file(estado::AppState& st, std::int64_t mission, std::uint32_t task,
                                        const std::string& path);

}  // namespace morvik::missoes

// The old path and the line counts are left out when empty, so a reader must accept an entry with
// only `path` and `status`.
template <>
struct morvik::json::Record<morvik::git::DiffFile> {
  using T = morvik::git::DiffFile;
  static constexpr std::string_view name = "DiffFile";
  static constexpr auto fields = std::tuple{
      json::required("path", &T::path),
      json::optional("old_path", &T::old_path).left_out_when_empty(),
      json::required("status", &T::status),
      json::optional("adds", &T::adds).left_out_when_empty(),
      json::optional("dels", &T::dels).left_out_when_empty(),
  };
};

// The totals are required, unlike the counts of a single file.
template <>
struct morvik::json::Record<morvik::git::DiffSummary> {
  using T = morvik::git::DiffSummary;
  static constexpr std::string_view name = "DiffSummary";
  static constexpr auto fields = std::tuple{
      json::required("base", &T::base), json::required("head", &T::head), json::required("arquivos", &T::arquivos),
      json::required("adds", &T::adds), json::required("dels", &T::dels),
  };
};

template <>
struct morvik::json::Record<morvik::git::FileDiff> {
  using T = morvik::git::FileDiff;
  static constexpr std::string_view name = "FileDiff";
  static constexpr auto fields = std::tuple{
      json::required("path", &T::path),
      json::required("texto", &T::texto),
      json::required("truncado", &T::truncado),
      json::required("binario", &T::binario),
  };
};
