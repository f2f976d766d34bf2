/*
 * Tests the sharing of a project from the page's side: calls go through `sharing_window_filter`
 * into the frame, and the tests compare the answers and the scripts each window was sent. The
 * fixture opens two projects from the main window, and the tests count on their ids being 1 and 2.
 * One test covers which calls are let through, one follows a sharing from opening to closing, and
 * one makes the window fail to open. Expected texts are Portuguese unless a test switches the
 * language.
 */
#include "desktop/comandos/compartilhar.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "desktop/comandos/constantes.hpp"
#include "desktop/comandos/projetos.hpp"
#include "desktop/comandos/test_frame.hpp"
#include "desktop/estado/compartilhar.hpp"
#include "desktop/estado/test_app_state.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::comandos {
namespace {

// The leading "erro " comes from the frame's `call` helper; the rest is the filter's Portuguese
// text.
constexpr const char* kDenied = "erro negado na janela de compartilhamento";

// The temporary folders come first, so they are removed only after the state and the frame that
// work in them are gone.
struct Sharing : ::testing::Test {
  morvik::test::TempDir data;
  morvik::test::TempDir folders;
  test::TestFrame frame;
  std::shared_ptr<estado::AppState> st;

  Sharing() {
    // The language is global to the process, so each test starts by setting it and does not rely
    // on what ran before.
    set_global_language(false);
    st = estado::test::make_app_state(data);
    frame.app.managed().manage(st);
    registrar_comandos_constantes(frame.comandos);
    registrar_comandos_de_projetos(frame.comandos);
    registrar_comandos_de_compartilhamento(frame.comandos);
    // Puts the filter between the app and the frame, so a call reaches `invoke` only when the
    // filter passes it on.
    frame.app.set_command_handler([this](const janela::Invocation& call, janela::Responder r) {
      return sharing_window_filter(frame.app, call, std::move(r),
                                   [this](const janela::Invocation& passed, janela::Responder answer) {
                                     return frame.comandos.invoke(passed, std::move(answer));
                                   });
    });
    janela::WindowConfig main;
    main.label = "main";
    (void)frame.app.create_window(main);
    // The order matters: "a" becomes project 1 and "b" project 2. The main window already exists
    // by then, so it can make these calls and receive events.
    for (const char* name : {"a", "b"}) {
      std::filesystem::create_directories(folders / name);
      call("main", "open_project", nlohmann::json{{"path", (folders / name).string()}}.dump());
    }
  }

  std::string call(const std::string& label, const std::string& cmd, const std::string& args = "{}") {
    return frame.call(label, fmt::format(R"({{"cmd":"{}","args":{}}})", cmd, args));
  }
  // The project must be open, as the lookup's result is used without a check.
  std::string pane_of(std::int64_t id) {
    auto ws = st->workspace.lock();
    return estado::layout_pane_ids(estado::find_open_project(*ws, id)->layout).front();
  }
  // The events a window's page has been sent so far, in order, but for the
  // ends of git's readings of the folders, which come whenever git is done.
  std::vector<std::string> scripts(const std::string& label) {
    frame.windows.drain();
    const auto found = frame.windows.windows.find(label);
    // A window that was closed or never made has no scripts, which reads as an empty list.
    if (found == frame.windows.windows.end()) return {};
    std::vector<std::string> sent = found->second.scripts;
    std::erase_if(sent, [](const std::string& script) { return script.contains(kProjetoLido.nome); });
    return sent;
  }
  // Builds the script with the function from `janela`, so tests compare whole scripts without
  // spelling out the wrapping around name and payload.
  static std::string event(std::string_view name, std::string_view payload) {
    return janela::event_delivery_script(name, payload);
  }
};

TEST_F(Sharing, TheFilterAdmitsOnlyItsListFromTheSharingWindow) {
  const auto pane_a = pane_of(1);
  const auto pane_b = pane_of(2);
  // Gives project 1 a pane that is not in its layout: "tarefa-x" belongs to mission 7, and mission
  // 7 is open in project 1. The filter has to follow that path to find the pane's project.
  st->pane_roles.lock()->emplace("tarefa-x", estado::TaskPane{7, 1});
  st->open_missions.lock()->missions.emplace(
      7,
      estado::OpenMission{.mission = {.id = 7}, .project_name = "a", .project_path = folders / "a", .project_id = 1});

  struct Case {
    const char* name;
    bool shared;
    const char* label;
    const char* cmd;
    std::string args;
    std::string answer;  // the whole answer, or only its start when it ends with "…"
  };
  const auto pane = [](const std::string& id) { return nlohmann::json{{"pane", id}}.dump(); };
  // No pty command has a body in this fixture, so "not found" proves that the filter let the call
  // through, while the denial proves that it stopped there. "nao_existe" shows both sides: denied
  // from the sharing window, not found from the main one.
  const Case cases[] = {
      {"always allowed, nothing shared", false, "compartilhar", "plataforma", "{}", R"(ok "linux")"},
      {"settings read for the language", false, "compartilhar", "settings_get", "{}", "ok {…"},
      {"agent states need a sharing", false, "compartilhar", "agent_states", "{}", kDenied},
      {"closing needs a sharing", false, "compartilhar", "compartilhar_fechar", "{}", kDenied},
      {"a shared pane passes", true, "compartilhar", "pty_write", pane(pane_a), "erro Command pty_write not found"},
      {"a mission pane of the shared project", true, "compartilhar", "pty_resize", pane("tarefa-x"),
       "erro Command pty_resize not found"},
      {"a pane of another project", true, "compartilhar", "pty_write", pane(pane_b), kDenied},
      {"an unknown pane", true, "compartilhar", "pty_spawn", pane("nenhum"), kDenied},
      {"no pane", true, "compartilhar", "pty_write", "{}", kDenied},
      {"a pane given as a number", true, "compartilhar", "pty_write", R"({"pane":1})", kDenied},
      {"other commands stay refused", true, "compartilhar", "workspace", "{}", kDenied},
      {"an unknown name", true, "compartilhar", "nao_existe", "{}", kDenied},
      {"the same name elsewhere", true, "main", "nao_existe", "{}", "erro Command nao_existe not found"},
      {"shared panes from elsewhere", true, "main", "compartilhar_paineis", "{}",
       "erro só na janela de compartilhamento"},
      {"no filter elsewhere", false, "main", "pty_write", pane(pane_b), "erro Command pty_write not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes the sharing straight into the state, so no row depends on the one before and no
    // sharing window is needed; the label alone marks the caller.
    estado::restore_sharing(*st, c.shared ? std::optional(estado::Compartilhamento{{}, 1}) : std::nullopt);
    const auto answer = call(c.label, c.cmd, c.args);
    if (c.answer.ends_with("…")) {
      // The mark "…" takes several bytes in UTF-8, so its size is measured and not assumed to be
      // 1. For "ok {…" the answer only has to start with "ok {".
      EXPECT_TRUE(answer.starts_with(c.answer.substr(0, c.answer.size() - std::string("…").size()))) << answer;
    } else {
      EXPECT_EQ(answer, c.answer);
    }
  }
  // Both refusals pick their text at the time of the call, so switching the language changes them
  // at once.
  set_global_language(true);
  EXPECT_EQ(call("main", "compartilhar_paineis"), "erro only in the sharing window");
  EXPECT_EQ(call("compartilhar", "workspace"), "erro denied in the sharing window");
  set_global_language(false);
}

// Follows one sharing through its whole life: open project 1, switch to 2, close project 2 while
// it is shared, then end the sharing from its own window.
TEST_F(Sharing, OpenSwitchHoldNoticesAndClose) {
  EXPECT_EQ(call("main", "compartilhar_abrir", R"({"projeto":1})"), "ok null");
  const auto& window = frame.windows.windows.at("compartilhar");
  EXPECT_EQ(window.config.url, "index.html?janela=compartilhar&projeto=1");
  EXPECT_EQ(window.config.title, "Morvik · compartilhando");
  EXPECT_EQ(window.config.width, 1280);
  EXPECT_EQ(window.config.height, 800);

  const std::string ref_a = fmt::format(R"({{"id":1,"name":"a","path":"{}"}})", (folders / "a").string());
  EXPECT_EQ(call("compartilhar", "compartilhar_paineis"),
            fmt::format(R"(ok {{"projeto":{},"layout":{{"type":"pane","id":"{}"}}}})", ref_a, pane_of(1)));

  estado::EstadoCompartilhamento notice{2, "b", pane_of(2), "Codex", 5};
  // Project 1 is shared, so a notice from project 2 is held back, while one from project 1 itself
  // is not.
  EXPECT_TRUE(estado::hold_waiting_notice(*st, notice));
  EXPECT_FALSE(estado::hold_waiting_notice(*st, {1, "a", pane_of(1), "Codex", 6}));

  // A second sharing reuses the window and drops what the first one held.
  EXPECT_EQ(call("main", "compartilhar_abrir", R"({"projeto":2})"), "ok null");
  // The main window and the one sharing window; the switch made no third.
  EXPECT_EQ(frame.windows.windows.size(), 2u);
  // Script 0 is the event that announced project 1, sent once the window existed. The switch runs
  // location.replace before it announces project 2, so the new address is script 1.
  EXPECT_EQ(scripts("compartilhar").at(1), R"(location.replace("index.html?janela=compartilhar&projeto=2"))");
  const estado::EstadoCompartilhamento held{1, "a", pane_of(1), "Claude Code", 9};
  EXPECT_TRUE(estado::hold_waiting_notice(*st, held));

  // Closing the shared project tells only the sharing window; the sharing stays.
  call("main", "close_project", R"({"id":2})");
  const auto closed_event = event("compartilhar-encerrado-projeto", "null");
  EXPECT_EQ(std::ranges::count(scripts("compartilhar"), closed_event), 1);
  EXPECT_EQ(std::ranges::count(scripts("main"), closed_event), 0);
  // The call still passes the filter, because project 2 remains the shared one; it is the command
  // that finds the project no longer open.
  EXPECT_EQ(call("compartilhar", "compartilhar_paineis"), "erro Projeto encerrado");

  // Only the notice with em_ms 9 is expected. The one with em_ms 5 was held during the first
  // sharing and was dropped by the switch.
  const std::string notices =
      R"([{"projeto":1,"projeto_nome":"a","pane":")" + held.pane + R"(","agente":"Claude Code","em_ms":9}])";
  EXPECT_EQ(call("compartilhar", "compartilhar_fechar"), "ok " + notices);
  EXPECT_FALSE(frame.windows.windows.contains("compartilhar"));
  EXPECT_EQ(estado::shared_project(*st), std::nullopt);
  // Keeps the events whose name holds "compartilhamento", which leaves out
  // "compartilhar-encerrado-projeto" and the events of opening and closing projects.
  std::vector<std::string> sharing_events;
  for (const auto& script : scripts("main")) {
    if (script.find("compartilhamento") != std::string::npos) sharing_events.push_back(script);
  }
  // One event for each opening, then the two of the ending in their fixed order. Closing project 2
  // adds nothing here, as it did not end the sharing.
  const std::vector<std::string> expected{
      event("compartilhamento-mudou", R"({"projeto":1})"), event("compartilhamento-mudou", R"({"projeto":2})"),
      event("compartilhamento-mudou", R"({"projeto":null})"), event("compartilhamento-encerrado", notices)};
  EXPECT_EQ(sharing_events, expected);
}

TEST_F(Sharing, AWindowThatCannotBeMadeLeavesTheEarlierSharing) {
  // The main window was made in the fixture, so this error only strikes the sharing window.
  frame.windows.create_error = "no display";
  EXPECT_EQ(call("main", "compartilhar_abrir", R"({"projeto":1})"), "erro no display");
  // Nothing was shared before, so putting the earlier state back means no sharing at all.
  EXPECT_EQ(estado::shared_project(*st), std::nullopt);
  for (const auto& script : scripts("main")) EXPECT_EQ(script.find("compartilhamento-mudou"), std::string::npos);

  // With a sharing in place, the failed switch keeps it and what it held.
  frame.windows.create_error.reset();
  call("main", "compartilhar_abrir", R"({"projeto":1})");
  ASSERT_TRUE(estado::hold_waiting_notice(*st, {2, "b", pane_of(2), "Codex", 5}));
  // Takes the window away behind the sharing's back. With the window still there, the next opening
  // would reuse it and never reach the creation that is meant to fail.
  frame.windows.windows.erase("compartilhar");
  frame.windows.create_error = "no display";
  EXPECT_EQ(call("main", "compartilhar_abrir", R"({"projeto":2})"), "erro no display");
  EXPECT_EQ(estado::shared_project(*st), 1);
  // The notice was held for the sharing of project 1. Finding it here shows that the failed switch
  // to project 2 brought back the notices as well as the project id.
  EXPECT_EQ(estado::take_sharing(*st).size(), 1u);
}

}  // namespace
}  // namespace morvik::comandos
