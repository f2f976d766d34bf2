#include "core/agents/models.hpp"

#include <algorithm>
#include <mutex>
#include <span>
#include <string_view>

namespace morvik::agents {
namespace {

struct BuiltIn {
  std::string_view id;
  std::string_view rotulo;
};

constexpr BuiltIn kClaude[] = {{"opus", "Opus"}, {"sonnet", "Sonnet"}, {"haiku", "Haiku"}, {"fable", "Fable"}};

constexpr BuiltIn kCodex[] = {
    {"gpt-6-sol", "GPT-6-Sol"},     {"gpt-6-astra", "GPT-6-Astra"},     {"gpt-6-luna", "GPT-6-Luna"},
    {"gpt-5.6-sol", "GPT-5.6-Sol"}, {"gpt-5.6-terra", "GPT-5.6-Terra"}, {"gpt-5.6-luna", "GPT-5.6-Luna"},
    {"gpt-5.5", "GPT-5.5"},
};

constexpr BuiltIn kAntigravity[] = {
    {"gemini-3.8-flash-high", "Gemini 3.8 Flash (High)"},
    {"gemini-3.8-flash-medium", "Gemini 3.8 Flash (Medium)"},
    {"gemini-3.8-flash-low", "Gemini 3.8 Flash (Low)"},
    {"gemini-3.7-flash-high", "Gemini 3.7 Flash (High)"},
    {"gemini-3.7-flash-medium", "Gemini 3.7 Flash (Medium)"},
    {"gemini-3.7-flash-low", "Gemini 3.7 Flash (Low)"},
    {"gemini-3.6-flash-high", "Gemini 3.6 Flash (High)"},
    {"gemini-3.6-flash-medium", "Gemini 3.6 Flash (Medium)"},
    {"gemini-3.6-flash-low", "Gemini 3.6 Flash (Low)"},
    {"gemini-3.1-pro-high", "Gemini 3.1 Pro (High)"},
    {"gemini-3.1-pro-low", "Gemini 3.1 Pro (Low)"},
    {"claude-sonnet-4-6", "Claude Sonnet 4.6 (Thinking)"},
    {"claude-opus-4-6-thinking", "Claude Opus 4.6 (Thinking)"},
    {"gpt-oss-120b-medium", "GPT-OSS 120B (Medium)"},
};

constexpr BuiltIn kOpencode[] = {{"opencode/big-pickle", "Big Pickle"}};

std::span<const BuiltIn> built_in(AgentKind kind) {
  switch (kind) {
    case AgentKind::claude: return kClaude;
    case AgentKind::codex: return kCodex;
    case AgentKind::antigravity: return kAntigravity;
    case AgentKind::opencode: return kOpencode;
  }
  return {};
}

}  // namespace

std::vector<ModeloConhecido> known_models(AgentKind kind) {
  std::vector<ModeloConhecido> models;
  for (const BuiltIn& row : built_in(kind)) models.push_back({std::string(row.id), std::string(row.rotulo)});
  return models;
}

void LiveCatalogue::set_live_models(AgentKind kind, std::vector<ModeloConhecido> models) {
  if (models.empty()) return;
  const std::unique_lock lock(mutex_);
  std::erase_if(entries_, [kind](const auto& entry) { return entry.first == kind; });
  entries_.emplace_back(kind, std::move(models));
}

std::optional<std::vector<ModeloConhecido>> LiveCatalogue::live_models_for(AgentKind kind) const {
  const std::shared_lock lock(mutex_);
  const auto found = std::ranges::find(entries_, kind, [](const auto& entry) { return entry.first; });
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

std::vector<ModeloConhecido> LiveCatalogue::models_for(AgentKind kind) const {
  if (auto live = live_models_for(kind)) return std::move(*live);
  return known_models(kind);
}

LiveCatalogue& live_catalogue() {
  static LiveCatalogue catalogue;
  return catalogue;
}

void set_live_models(AgentKind kind, std::vector<ModeloConhecido> models) {
  live_catalogue().set_live_models(kind, std::move(models));
}

std::optional<std::vector<ModeloConhecido>> live_models_for(AgentKind kind) {
  return live_catalogue().live_models_for(kind);
}

std::vector<ModeloConhecido> models_for(AgentKind kind) { return live_catalogue().models_for(kind); }

}  // namespace morvik::agents
