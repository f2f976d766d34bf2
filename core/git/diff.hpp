#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/erro.hpp"

// What changed between two revisions: the files with their line counts, and
// one file's text diff.
namespace morvik::git {

// The largest text diff handed out, in bytes.
inline constexpr std::size_t DIFF_TEXT_LIMIT = 524288;

struct DiffFile {
  std::string path;                     // after the change
  std::optional<std::string> old_path;  // only for a rename
  std::string status;                   // "added", "modified", "deleted" or "renamed"
  std::optional<std::uint32_t> adds;    // absent when git gives no count (binary files)
  std::optional<std::uint32_t> dels;

  bool operator==(const DiffFile&) const = default;
};

struct DiffSummary {
  std::string base;  // commit ids
  std::string head;
  std::vector<DiffFile> arquivos;
  std::uint32_t adds = 0;  // over the files that have counts
  std::uint32_t dels = 0;

  bool operator==(const DiffSummary&) const = default;
};

struct FileDiff {
  std::string path;
  std::string texto;  // empty for a binary file
  bool truncado = false;
  bool binario = false;

  bool operator==(const FileDiff&) const = default;
};

// The changed files between two revisions of the project's repository.
Resultado<DiffSummary> branch_diff_files(const std::filesystem::path& folder, std::string_view base,
                                         std::string_view head);
// One file's diff, cut to DIFF_TEXT_LIMIT bytes.
Resultado<FileDiff> file_diff_stats(const std::filesystem::path& folder, std::string_view base, std::string_view head,
                                    std::string_view path);

Resultado<std::vector<DiffFile>> diff_files(const std::filesystem::path& repo, std::string_view base,
                                            std::string_view head);
// A renamed file's diff is taken over both its paths, so it shows as a rename.
// A text longer than `limit` is cut at the last character boundary within it.
Resultado<FileDiff> file_diff(const std::filesystem::path& repo, std::string_view base, std::string_view head,
                              std::string_view path, std::size_t limit);
// "diff -M [extra] base head -- pathspecs", the pathspecs matched literally.
Resultado<std::string> git_diff_paths(const std::filesystem::path& repo, std::string_view base, std::string_view head,
                                      std::optional<std::string_view> extra, const std::vector<std::string>& pathspecs);

// The records of "diff --name-status -z" in its order, with the counts of
// "diff --numstat -z" for the same revisions.
std::vector<DiffFile> diff_records(std::string_view name_status, std::string_view numstat);

}  // namespace morvik::git
