#pragma once
// Why git does not run in a project's folder, as "New mission", the status
// bar and the project's notice tell it, and whether the project's question
// lifts it: only a refusal that waits for the user's "Allow" offers it, so
// the user never answers a question that changes nothing.
#include <filesystem>
#include <optional>
#include <string>

#include "desktop/estado/app_state.hpp"

namespace morvik::estado {

struct RecusaDoGit {
  std::string motivo;
  // What the user can do about it.
  std::string remedio;
  // True when allowing the repository's programs lifts it.
  bool pergunta = false;

  bool operator==(const RecusaDoGit&) const = default;
};

// None when git runs in the folder as Morvik calls it, or the folder is in no
// repository. Judged by the answer git was last handed for the repository:
// the caller that has the state hands the stored one first (`recusa_do_git`).
// `found` is what git::check_git_folder answered for the folder, so that a
// git that stalls is waited for once. Runs git: the caller holds no lock.
std::optional<RecusaDoGit> recusa_pelo_que_o_git_sabe(const std::filesystem::path& folder,
                                                      const Resultado<std::filesystem::path>& found);

// The same after handing git the user's stored answer for the project.
// Runs git, then takes the store lock: the caller holds no lock.
std::optional<RecusaDoGit> recusa_do_git(AppState& st, const std::filesystem::path& folder);

// Whether the project's repository names programs the user has not allowed
// as they are now, and an answer could allow every one of them. Runs git,
// then takes the store lock: the caller holds no lock.
bool espera_resposta_que_permite(AppState& st, const std::filesystem::path& project);

}  // namespace morvik::estado
