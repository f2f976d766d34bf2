#pragma once
// The set-up step: once per desktop start, on the UI thread, before any
// window event or command is served, it turns the empty application into a
// working one. The steps run in the order of `setup_steps()`; the first that
// fails ends the start with its error.
//
// Adding a step: write `Resultado<void> step_x(SetupContext&)` in setup.cpp
// and put its row `{"x", &step_x}` at its place in the table there. A step
// that needs the application state looks it up with `ctx.state` (set from
// "manage_app_state" on) or through `ctx.app.managed()`.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "core/base/erro.hpp"
#include "core/base/evento.hpp"
#include "core/store/store.hpp"
#include "desktop/estado/app_state.hpp"
#include "desktop/estado/settings.hpp"
#include "desktop/janela/app.hpp"

namespace morvik::app {

// The model catalogue was read anew; the page asks for it again.
inline constexpr Evento<SemCarga> kCatalogoAtualizado{"catalogo-atualizado"};

// What the steps hand each other.
struct SetupContext {
  janela::App& app;
  std::filesystem::path data{};  // the application data folder
  std::filesystem::path events_log{};
  std::filesystem::path sessions_dir{};
  std::filesystem::path exe{};
  std::filesystem::path bin_dir{};
  std::optional<store::Store> store{};  // from "open_store" until the state takes it
  estado::Settings settings{};
  estado::Workspace workspace{};
  estado::MissionRegistry open_missions{};
  std::shared_ptr<estado::AppState> state{};
  bool na_bandeja = false;  // started with --na-bandeja
};

struct SetupStep {
  std::string_view nome;
  Resultado<void> (*run)(SetupContext&);
};

std::span<const SetupStep> setup_steps();

// `trace`, when given, hears each step's name as it starts.
Resultado<void> app_setup(janela::App& app, const std::function<void(std::string_view)>& trace = {});

}  // namespace morvik::app
