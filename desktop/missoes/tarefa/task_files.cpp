#include "desktop/missoes/tarefa/task_files.hpp"

#include <fmt/format.h>

#include <charconv>

#include "core/base/idioma.hpp"
#include "core/base/json.hpp"
#include "core/base/pasta_guardada.hpp"
#include "core/base/utf8.hpp"
#include "core/workspace/projeto_json.hpp"
#include "desktop/estado/worktree_guardado.hpp"

namespace morvik::missoes {
namespace {

// The file as it is on disk, before its status word is judged.
struct RawResult {
  std::string status{};
  std::string resumo{};
};

}  // namespace
}  // namespace morvik::missoes

template <>
struct morvik::json::Record<morvik::missoes::RawResult> {
  static constexpr std::string_view name = "RawResult";
  static constexpr auto fields = std::tuple{
      json::required("status", &morvik::missoes::RawResult::status),
      json::defaulted("resumo", &morvik::missoes::RawResult::resumo),
  };
};

namespace morvik::missoes {
namespace {

// The files an agent writes in its worktree are outside input: read without
// following a link, never blocking, and only up to a size no report needs.
constexpr std::size_t kReportLimit = 1024 * 1024;

// The report, none while there is none; an error says why it cannot be read
// (a link or a FIFO in its place, too large, the folder not a mission's
// worktree), so a result that cannot be taken is failed for what it is.
Resultado<std::optional<std::string>> read_report_or_why(const std::filesystem::path& worktree, std::string_view file,
                                                         std::size_t limit = kReportLimit) {
  const auto folder = estado::WorktreeGuardado::da_missao(worktree);
  if (!folder) return std::unexpected(folder.error());
  return folder->pasta().ler(file, limit);
}

std::optional<std::string> read_report(const std::filesystem::path& worktree, std::string_view file,
                                       std::size_t limit = kReportLimit) {
  auto text = read_report_or_why(worktree, file, limit);
  if (!text || !*text) return std::nullopt;
  return std::move(**text);
}

// A result file's text, or absent: none there yet, one that ends inside a
// character its writer has not finished, or one that cannot be read, with why.
std::variant<ResultAbsent, std::string> read_result_text(const std::filesystem::path& worktree, std::string_view file) {
  auto text = read_report_or_why(worktree, file);
  if (!text) return ResultAbsent{std::move(text.error().texto)};
  if (!*text) return ResultAbsent{};
  std::string& bytes = **text;
  const std::size_t whole = bytes.size() - incomplete_utf8_tail(bytes);
  if (!is_valid_utf8(std::string_view(bytes).substr(0, whole))) {
    return ResultAbsent{std::string(tr("o arquivo não é UTF-8", "the file is not UTF-8"))};
  }
  if (whole != bytes.size()) return ResultAbsent{};
  return std::move(bytes);
}

// The text read as one JSON value, or why not; a text that ends too early is
// none at all, as the writer may not have finished it.
std::optional<Resultado<nlohmann::json>> parse_unless_cut_short(std::string_view text) {
  auto value = json::parse(text);
  if (!value && value.error().tipo == Erro::Tipo::cortado) return std::nullopt;
  return value;
}

// Removes C0 controls, DEL and C1 controls from valid UTF-8.
std::string without_controls(std::string_view text) {
  std::string kept;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) continue;
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      ++i;
      continue;
    }
    kept += text[i];
  }
  return kept;
}

std::string normalised_copy_entry(std::string entry) {
  while (entry.starts_with("./")) entry.erase(0, 2);
  while (entry.ends_with("/")) entry.pop_back();
  return entry;
}

constexpr std::string_view kInternalFiles[] = {kPreparoOk,    kMorvikGitignore, kTarefaJson,      kAceiteSaida,
                                               kAceiteCodigo, kAceiteInicio,    kConsolidacaoJson};

}  // namespace

Resultado<TaskResult> parse_task_result(std::string_view text) {
  auto raw = json::from_text<RawResult>(text);
  if (!raw) {
    return std::unexpected(fmt::format(fmt::runtime(tr("JSON inválido: {}", "invalid JSON: {}")), raw.error().texto));
  }
  constexpr std::pair<std::string_view, TaskResultStatus> kStatuses[] = {{"pronta", TaskResultStatus::pronta},
                                                                         {"bloqueada", TaskResultStatus::bloqueada},
                                                                         {"falhou", TaskResultStatus::falhou}};
  for (const auto& [name, status] : kStatuses) {
    if (raw->status == name) return TaskResult{status, std::move(raw->resumo)};
  }
  return std::unexpected(fmt::format(fmt::runtime(tr("status desconhecido \"{}\" (use pronta, bloqueada ou falhou)",
                                                     "unknown status \"{}\" (use pronta, bloqueada, or falhou)")),
                                     raw->status));
}

TaskResultRead read_task_result(const std::filesystem::path& worktree) {
  auto read = read_result_text(worktree, kTarefaJson);
  if (auto* absent = std::get_if<ResultAbsent>(&read)) return std::move(*absent);
  const auto& text = std::get<std::string>(read);
  if (!parse_unless_cut_short(text)) return ResultAbsent{};
  auto result = parse_task_result(text);
  if (!result) return ResultInvalid{std::move(result.error().texto)};
  return std::move(*result);
}

ConsolidationResultRead read_consolidation_result(const std::filesystem::path& worktree) {
  auto read = read_result_text(worktree, kConsolidacaoJson);
  if (auto* absent = std::get_if<ResultAbsent>(&read)) return std::move(*absent);
  auto value = parse_unless_cut_short(std::get<std::string>(read));
  if (!value) return ResultAbsent{};
  if (!*value) return ResultInvalid{value->error().texto};
  const nlohmann::json& object = **value;
  std::string resumo;
  std::optional<bool> pronta;
  if (object.is_object()) {
    const auto found_resumo = object.find("resumo");
    if (found_resumo != object.end() && found_resumo->is_string()) {
      resumo = std::string(trim_unicode_whitespace(found_resumo->get_ref<const std::string&>()));
    }
    const auto status = object.find("status");
    if (status != object.end() && status->is_string()) {
      if (*status == "pronta") pronta = true;
      if (*status == "bloqueada") pronta = false;
    }
  }
  if (!pronta) {
    return ResultInvalid{
        tr("status deve ser \"pronta\" ou \"bloqueada\"", "status must be \"pronta\" or \"bloqueada\"")};
  }
  return ConsolidationResult{*pronta, std::move(resumo)};
}

std::optional<std::int32_t> read_acceptance_exit_code(const std::filesystem::path& worktree) {
  const auto text = read_report(worktree, kAceiteCodigo);
  if (!text) return std::nullopt;
  std::string_view number = trim_unicode_whitespace(*text);
  if (number.starts_with('+')) {
    number.remove_prefix(1);
    if (number.empty() || number.front() < '0' || number.front() > '9') return std::nullopt;
  }
  std::int32_t code = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), code);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return code;
}

bool acceptance_output_is_blank(const std::filesystem::path& worktree) {
  const auto bytes = read_report(worktree, kAceiteSaida, kLimiteDeLeitura);
  if (!bytes) return false;
  std::string text = utf8_lossy(*bytes);
  for (std::size_t at = text.find("^D"); at != std::string::npos; at = text.find("^D", at)) text.erase(at, 2);
  return trim_unicode_whitespace(without_controls(text)).empty();
}

bool file_present(const std::filesystem::path& worktree, std::string_view file) {
  const auto folder = estado::WorktreeGuardado::da_missao(worktree);
  if (!folder) return false;
  const auto found = folder->pasta().entrada(file);
  return found && *found;
}

void discard_file(const std::filesystem::path& worktree, std::string_view file) {
  // A file that cannot be removed is read again and refused again.
  if (const auto folder = estado::WorktreeGuardado::da_missao(worktree)) (void)folder->pasta().remover(file);
}

bool is_morvik_path(std::string_view path) {
  for (const std::string_view folder : {".morvik", ".zandoreth"}) {
    if (path == folder || (path.starts_with(folder) && path.substr(folder.size()).starts_with('/'))) return true;
  }
  return false;
}

bool is_internal_task_file(std::string_view path) {
  for (std::string_view file : kInternalFiles) {
    if (path == file) return true;
  }
  return false;
}

bool is_not_working_file(std::string_view path) { return path == kMorvikGitignore || !is_internal_task_file(path); }

std::vector<std::string> task_excluded_paths(const std::filesystem::path& project) {
  std::vector<std::string> paths = {std::string(kPreparoOk),    std::string(kTarefaJson),
                                    std::string(kAceiteCodigo), std::string(kAceiteSaida),
                                    std::string(kAceiteInicio), std::string(kAceitesAnteriores)};
  if (auto config = workspace::load_project_json(project)) {
    for (const std::string& entry : config->copiar) paths.push_back(normalised_copy_entry(entry));
  }
  return paths;
}

}  // namespace morvik::missoes
