// Our reader against nlohmann::json::parse on the same documents, measured in
// the same run (best of several rounds), printed as nlohmann's time over ours:
// a ratio of 1 or more means ours is at least as fast.
//   records:  a 1 MB array of small records, read into described records
//             (against nlohmann's parse and conversion) and as untyped values;
//   layout:   a deep pane layout tree (splits nested 120 deep), untyped.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/base/agent_kind.hpp"
#include "core/base/json.hpp"

namespace {

struct Pausa {
  std::string provedor;
  std::string janela;
  double pct = 0;
  std::string origem;
  std::optional<std::int64_t> reinicia_em;
  std::optional<morvik::AgentKind> sugestao;
};

}  // namespace

template <>
struct morvik::json::Record<Pausa> {
  static constexpr std::string_view name = "Pausa";
  static constexpr auto fields = std::tuple{
      required("provedor", &Pausa::provedor),
      required("janela", &Pausa::janela),
      required("pct", &Pausa::pct),
      required("origem", &Pausa::origem),
      optional("reinicia_em", &Pausa::reinicia_em),
      optional("sugestao", &Pausa::sugestao),
  };
};

namespace {

// The same records read the way nlohmann is commonly used: parse, then convert.
void from_json(const nlohmann::json& j, Pausa& p) {
  j.at("provedor").get_to(p.provedor);
  j.at("janela").get_to(p.janela);
  j.at("pct").get_to(p.pct);
  j.at("origem").get_to(p.origem);
  if (const auto it = j.find("reinicia_em"); it != j.end() && !it->is_null()) p.reinicia_em = it->get<std::int64_t>();
  if (const auto it = j.find("sugestao"); it != j.end() && !it->is_null()) {
    p.sugestao = morvik::json::from_value<morvik::AgentKind>(*it).value();
  }
}

namespace json = morvik::json;
using Clock = std::chrono::steady_clock;
constexpr int kRounds = 7;

template <class F>
double best_seconds(int repeat, F&& f) {
  double best = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    for (int i = 0; i < repeat; ++i) f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

std::string records_document() {
  std::string text = "[";
  for (int i = 0; text.size() < (1u << 20); ++i) {
    if (i > 0) text += ',';
    text += "{\"provedor\":\"claude\",\"janela\":\"semanal:opus\",\"pct\":" + std::to_string(i % 100) +
            ".25,\"origem\":\"tela\",\"reinicia_em\":" + std::to_string(1700000000 + i) + ",\"sugestao\":\"codex\"}";
  }
  return text + "]";
}

std::string layout_document(int depth) {
  if (depth == 0) return R"({"type":"pane","id":"p-leaf","agent":"claude"})";
  return R"({"type":"split","dir":"row","ratio":0.33333334,"a":{"type":"pane","id":"p)" + std::to_string(depth) +
         R"("},"b":)" + layout_document(depth - 1) + "}";
}

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "bench_json: %s failed\n", what);
  std::exit(1);
}

void compare(const char* name, const std::string& text, int repeat) {
  check(json::parse(text).has_value(), name);
  const double ours = best_seconds(repeat, [&] { check(json::parse(text).has_value(), name); });
  const double theirs = best_seconds(repeat, [&] { check(!nlohmann::json::parse(text).is_discarded(), name); });
  std::printf("%s untyped: %zu bytes, ours %.3f ms, nlohmann %.3f ms, ratio %.2f\n", name, text.size(),
              1000 * ours / repeat, 1000 * theirs / repeat, theirs / ours);
}

}  // namespace

int main() {
  const std::string records = records_document();
  check(json::from_text<std::vector<Pausa>>(records).has_value(), "records");
  const double typed =
      best_seconds(5, [&] { check(json::from_text<std::vector<Pausa>>(records).has_value(), "records"); });
  const double theirs =
      best_seconds(5, [&] { check(!nlohmann::json::parse(records).get<std::vector<Pausa>>().empty(), "records"); });
  std::printf("records described: %zu bytes, ours %.3f ms, nlohmann parse+convert %.3f ms, ratio %.2f\n",
              records.size(), 1000 * typed / 5, 1000 * theirs / 5, theirs / typed);
  compare("records", records, 5);
  compare("layout", layout_document(120), 2000);
  return 0;
}
