#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/erro.hpp"
#include "core/base/json.hpp"
#include "core/usage/limites.hpp"

namespace morvik::usage {

// A member that may hold any JSON value, of which only a string counts.
struct TextoSeString {
  std::optional<std::string> texto;
  bool operator==(const TextoSeString&) const = default;
};

struct JanelaCodex {
  double used_percent = 0;
  std::uint32_t window_minutes = 0;
  std::int64_t resets_at = 0;
};

struct RateLimitsCodex {
  std::optional<JanelaCodex> primary;
  std::optional<JanelaCodex> secondary;
  TextoSeString plan_type;
};

struct PayloadCodex {
  std::optional<RateLimitsCodex> rate_limits;
};

// What a Codex session log line holds for its rate limits.
struct LinhaCodex {
  PayloadCodex payload;
};

Resultado<LinhaCodex> ler_linha_codex(std::string_view linha);

struct SessaoCodex {
  std::filesystem::path arquivo;
  std::int64_t escrito_em = 0;  // last write, Unix seconds
};

// The "rollout-*.jsonl" file below `pasta`, down to its day folders
// (`kNiveisCodex`, `walk_files`), written last; on an equal second the first
// one met.
std::optional<SessaoCodex> sessao_codex_mais_recente(const std::filesystem::path& pasta);

struct LimitesCodex {
  std::vector<JanelaLida> janelas;  // "5h" from primary, then "semanal" from secondary
  std::optional<std::string> plano;
};

// Codex's limits from the last rate-limit record in the tail of its newest
// session file, when that file was written less than seven days before
// `agora`. Every failure gives no windows and no plan, a newest "file" that
// is not a regular one (a pipe) included: it is never waited on.
LimitesCodex ler_limites_codex(const std::filesystem::path& pasta_sessoes, std::int64_t agora);

}  // namespace morvik::usage

template <>
struct morvik::json::Codec<morvik::usage::TextoSeString> {
  static bool read(Reader& r, usage::TextoSeString& out);
  static bool read(const nlohmann::json& v, usage::TextoSeString& out, std::string& error);
  static void write(Writer& w, const usage::TextoSeString& v);
  static std::string ts(TiposTs&) { return "string | null"; }
};

template <>
struct morvik::json::Record<morvik::usage::JanelaCodex> {
  static constexpr std::string_view name = "JanelaCodex";
  static constexpr auto fields = std::tuple{
      required("used_percent", &usage::JanelaCodex::used_percent),
      required("window_minutes", &usage::JanelaCodex::window_minutes),
      required("resets_at", &usage::JanelaCodex::resets_at),
  };
};

template <>
struct morvik::json::Record<morvik::usage::RateLimitsCodex> {
  static constexpr std::string_view name = "RateLimitsCodex";
  static constexpr auto fields = std::tuple{
      optional("primary", &usage::RateLimitsCodex::primary),
      optional("secondary", &usage::RateLimitsCodex::secondary),
      defaulted("plan_type", &usage::RateLimitsCodex::plan_type),
  };
};

template <>
struct morvik::json::Record<morvik::usage::PayloadCodex> {
  static constexpr std::string_view name = "PayloadCodex";
  static constexpr auto fields = std::tuple{optional("rate_limits", &usage::PayloadCodex::rate_limits)};
};

template <>
struct morvik::json::Record<morvik::usage::LinhaCodex> {
  static constexpr std::string_view name = "LinhaCodex";
  static constexpr auto fields = std::tuple{required("payload", &usage::LinhaCodex::payload)};
};
