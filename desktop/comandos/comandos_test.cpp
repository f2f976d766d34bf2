/*
 * Tests the command table, then the frame through a simulated window system: a message sent to a
 * window goes through the app's handler to `Comandos::invoke`, and the answer comes back in
 * `windows.replies`. The test's own thread plays the UI thread and drains the window system before
 * it reads an answer. Bodies are registered per test under names from the real table, because any
 * other name is refused, and the name's entry also fixes the thread its body runs on.
 */
#include "desktop/comandos/comandos.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop/janela/test_window_system.hpp"
#include "tests/support/process.hpp"

namespace morvik::comandos {
namespace {

// Every name in the table once, found by its lookup and nothing else; the
// long blocking work has a pool of its own, kept for its nine commands.
TEST(TabelaDeComandos, HoldsEveryCommandOnce) {
  const auto tabela = tabela_de_comandos();
  EXPECT_EQ(tabela.size(), 132u);
  std::set<std::string_view> nomes;
  std::size_t bloqueantes = 0;
  for (const auto& c : tabela) {
    EXPECT_TRUE(nomes.insert(c.nome).second) << "twice in the table: " << c.nome;
    if (c.execucao == Execucao::bloqueante) ++bloqueantes;
    EXPECT_GE(c.nome.size(), 7u) << c.nome;
    EXPECT_LE(c.nome.size(), 38u) << c.nome;
    // Comparing addresses checks that the lookup hands out the table's own entry and not an equal
    // copy.
    EXPECT_EQ(procurar_comando(c.nome), &c);
  }
  EXPECT_EQ(bloqueantes, 9u);
  // Near misses: another case, a blank after or before, a prefix, and a name of 39 characters, one
  // more than the longest allowed above. The first four have lengths within the limits, so length
  // alone cannot turn them away.
  for (const char* nome :
       {"Missions", "missions ", " missions", "mission", "missao_anexar_da_area_de_transferencia_"}) {
    EXPECT_EQ(procurar_comando(nome), nullptr) << nome;
  }
}

// The members build on one another in this order, and they end in reverse: the pools of `comandos`
// are joined while the app and the window system that their jobs answer through still exist.
struct Frame : ::testing::Test {
  janela::test::TestWindowSystem windows;
  janela::App app{windows, {}};
  Comandos comandos{app, 4, 2};

  Frame() {
    app.set_command_handler(
        [this](const janela::Invocation& call, janela::Responder r) { return comandos.invoke(call, std::move(r)); });
  }

  // The answer as the page gets it: "ok <json>" or "erro <text>".
  std::string call(const std::string& label, const std::string& body) {
    // The answer is recognised by the reply count growing past this value, so a test must not have
    // another call outstanding when it uses this helper.
    const std::size_t before = windows.replies.size();
    windows.send(label, body);
    // Drains on each poll, because an answer from a pool can come at any moment after the message
    // was sent.
    EXPECT_TRUE(test::wait_until([&] {
      windows.drain();
      return windows.replies.size() > before;
    }));
    // EXPECT_TRUE lets the function go on after a timeout, and back() on an empty list would be
    // undefined behaviour.
    if (windows.replies.size() <= before) return "no answer";
    const auto& reply = windows.replies.back();
    return (reply.ok ? "ok " : "erro ") + reply.text;
  }
  std::string call(const std::string& body) { return call("main", body); }
};

struct Conta {
  std::atomic<int> chamadas{0};
};

TEST_F(Frame, DecodesArgumentsInOrderWithTheFrameTexts) {
  // Counts the runs of the `activate_project` body. It ends at 2: the rows with id -7 and id
  // 9223372036854775807 reach the body, and the other five rows for that exact name stop at
  // decoding.
  auto conta = std::make_shared<Conta>();
  app.managed().manage(conta);
  // The comma expression counts the run first and then returns the id, so one body shows both that
  // it ran and what it was given.
  comandos.add(
      "activate_project", [](Conta& c, std::int64_t id) { return ++c.chamadas, id; }, estado<Conta>(),
      arg<std::int64_t>("id"));
  comandos.add(
      "pty_resize",
      [](std::string pane, std::uint16_t cols, std::uint16_t rows) {
        return pane + " " + std::to_string(cols) + "x" + std::to_string(rows);
      },
      arg<std::string>("pane"), arg<std::uint16_t>("cols"), arg<std::uint16_t>("rows"));
  // The "-" makes an empty optional visible in the answer, so an absent key and an explicit null
  // can be seen to give the same result.
  comandos.add(
      "open_in_vscode_path",
      [](std::string path, std::optional<std::uint32_t> line) {
        return path + ":" + (line ? std::to_string(*line) : "-");
      },
      arg<std::string>("path"), arg<std::optional<std::uint32_t>>("line"));
  comandos.add(
      "tabs_reorder", [](std::vector<std::int64_t> ids) { return ids; }, arg<std::vector<std::int64_t>>("ids"));
  comandos.add(
      "uso_cotacao_salvar", [](double v) { return v; }, arg<double>("v"));

  struct Case {
    const char* name;
    const char* body;
    std::string answer;
  };
  // The numbers sit on the edges of their types: 9223372036854775807 is the largest signed 64-bit
  // value and the next one up is refused, as is 65536, one past the largest 16-bit value. 3.0 is
  // refused although it is whole, because it is written as a floating point number. In "only the
  // first bad key", `cols` is also wrong and `rows` is missing, yet only `pane` is reported, since
  // decoding stops at the first failure.
  const Case cases[] = {
      {"decoded", R"({"cmd":"activate_project","args":{"id":-7}})", "ok -7"},
      {"extra key ignored", R"({"cmd":"activate_project","args":{"id":9223372036854775807,"x":1}})",
       "ok 9223372036854775807"},
      {"missing key", R"({"cmd":"activate_project","args":{}})",
       "erro invalid args `id` for command `activate_project`: command activate_project missing required key id"},
      {"arguments not an object", R"({"cmd":"activate_project","args":[5]})",
       "erro invalid args `id` for command `activate_project`: command activate_project missing required key id"},
      {"fraction for an integer", R"({"cmd":"activate_project","args":{"id":3.0}})",
       "erro invalid args `id` for command `activate_project`: invalid type: floating point `3.0`, expected i64"},
      {"above the signed range", R"({"cmd":"activate_project","args":{"id":9223372036854775808}})",
       "erro invalid args `id` for command `activate_project`: invalid value: integer `9223372036854775808`, "
       "expected i64"},
      {"null for a required key", R"({"cmd":"activate_project","args":{"id":null}})",
       "erro invalid args `id` for command `activate_project`: invalid type: null, expected i64"},
      {"all three", R"({"cmd":"pty_resize","args":{"pane":"p","cols":80,"rows":24}})", R"(ok "p 80x24")"},
      {"out of range", R"({"cmd":"pty_resize","args":{"pane":"p","cols":65536,"rows":24}})",
       "erro invalid args `cols` for command `pty_resize`: invalid value: integer `65536`, expected u16"},
      {"digits as a string", R"({"cmd":"pty_resize","args":{"pane":"p","cols":"80","rows":24}})",
       "erro invalid args `cols` for command `pty_resize`: invalid type: string \"80\", expected u16"},
      {"only the first bad key", R"({"cmd":"pty_resize","args":{"pane":1,"cols":-1}})",
       "erro invalid args `pane` for command `pty_resize`: invalid type: integer `1`, expected a string"},
      {"optional absent", R"({"cmd":"open_in_vscode_path","args":{"path":"/a"}})", R"(ok "/a:-")"},
      {"optional null", R"({"cmd":"open_in_vscode_path","args":{"path":"/a","line":null}})", R"(ok "/a:-")"},
      {"optional given", R"({"cmd":"open_in_vscode_path","args":{"path":"/a","line":12}})", R"(ok "/a:12")"},
      {"list", R"({"cmd":"tabs_reorder","args":{"ids":[3,99,1]}})", "ok [3,99,1]"},
      {"list with a text", R"({"cmd":"tabs_reorder","args":{"ids":[3,"1"]}})",
       "erro invalid args `ids` for command `tabs_reorder`: invalid type: string \"1\", expected i64"},
      {"a fraction", R"({"cmd":"uso_cotacao_salvar","args":{"v":5.25}})", "ok 5.25"},
      // Would read as infinity, which no text of the answer or the store holds.
      {"a number beyond a double", R"({"cmd":"uso_cotacao_salvar","args":{"v":1e400}})", "erro invalid bridge message"},
      {"unknown name", R"({"cmd":"Activate_project","args":{}})", "erro Command Activate_project not found"},
      {"trailing blank", R"({"cmd":"activate_project ","args":{}})", "erro Command activate_project  not found"},
      {"in the table, no body yet", R"({"cmd":"missions","args":{}})", "erro Command missions not found"},
  };
  // All rows share one frame and its registrations, so each row also shows that a refused call
  // leaves the frame able to serve the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(call(c.body), c.answer);
  }
  // A failed decode never reached the body.
  EXPECT_EQ(conta->chamadas.load(), 2);
}

TEST_F(Frame, DecoderNamesTheCommandAndKey) {
  // Calls the decoder directly, without a registered body, to pin down how the command and the key
  // are placed in the text.
  auto decoded = json::decode_command_arg<std::int64_t>("mission_can_start", "projectId", nlohmann::json::object());
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().texto,
            "invalid args `projectId` for command `mission_can_start`: command mission_can_start missing required "
            "key projectId");
}

// Deliberately never handed to `app.managed()`, so a command that asks for it as state fails
// before its body is called.
struct NaoRegistrado {};

TEST_F(Frame, UnmanagedStateAndFailedBodies) {
  comandos.add(
      "modo_teste", [](NaoRegistrado&) {}, estado<NaoRegistrado>());
  // An error returned by a body reaches the page as its bare text, with no prefix from the frame.
  comandos.add("recursos", []() -> Resultado<void> { return falha("projeto não está aberto"); });
  // The byte 0xff never occurs in valid UTF-8. The body itself succeeds; it is turning the path
  // into JSON that fails, and the page gets that as an ordinary error.
  comandos.add("plataforma", []() -> Resultado<std::filesystem::path> { return std::filesystem::path("/a\xff"); });
  // The text in a JsonDe is already JSON and goes out unchanged; a plain string would arrive
  // quoted and escaped.
  comandos.add("tabs_reorder",
               []() -> Resultado<JsonDe<nlohmann::json>> { return JsonDe<nlohmann::json>{R"({"tabs":[]})"}; });
  EXPECT_EQ(call(R"({"cmd":"modo_teste"})"),
            "erro state not managed for field `st` on command `modo_teste`. You must call `.manage()` before using "
            "this command");
  EXPECT_EQ(call(R"({"cmd":"recursos"})"), "erro projeto não está aberto");
  EXPECT_EQ(call(R"({"cmd":"plataforma"})"), "erro JSON error: path contains invalid UTF-8 characters");
  EXPECT_EQ(call(R"({"cmd":"tabs_reorder"})"), R"(ok {"tabs":[]})");
}

TEST_F(Frame, TaskCommandsAnswerAfterTheDispatcherReturned) {
  // `aberto` holds the body back until the test lets it finish, and `no_ui` records whether it ran
  // on the UI thread. Both are atomic because the test and a pool thread use them at the same
  // time.
  struct Portao {
    std::atomic<bool> aberto{false};
    std::atomic<bool> no_ui{false};
  };
  auto portao = std::make_shared<Portao>();
  app.managed().manage(portao);
  // Messages are sent and drained on this thread, so a UI-thread body would run here.
  const auto ui_thread = std::this_thread::get_id();
  comandos.add(
      "git_resumo",
      [ui_thread](Portao& p, std::string dir) {
        p.no_ui = std::this_thread::get_id() == ui_thread;
        test::wait_until([&] { return p.aberto.load(); });
        return dir;
      },
      estado<Portao>(), arg<std::string>("dir"));
  comandos.add("uso_relatorio", [ui_thread]() { return std::this_thread::get_id() != ui_thread; });

  // Uses send and not `call`, which would wait for an answer that cannot come while the gate is
  // shut. A body run in place would hold up this very thread, and nobody could then open the gate.
  windows.send("main", R"({"cmd":"git_resumo","args":{"dir":"/r"}})");
  windows.drain();
  // The dispatcher has returned and the body is still waiting, so there must be no reply yet.
  EXPECT_TRUE(windows.replies.empty());
  portao->aberto = true;
  ASSERT_TRUE(test::wait_until([&] {
    windows.drain();
    return !windows.replies.empty();
  }));
  EXPECT_EQ(windows.replies.back().text, R"("/r")");
  EXPECT_FALSE(portao->no_ui.load());
  // The body returns true only when its thread is not the UI thread, so the answer itself carries
  // the check.
  EXPECT_EQ(call(R"({"cmd":"uso_relatorio"})"), "ok true");
}

TEST_F(Frame, AUiCommandThatMustWaitAnswersLaterFromAnyThread) {
  using Resposta = Depois<Resultado<std::string>>;
  // Keeps the answer callbacks of the waiting calls in the order of the calls, so the test can
  // choose when, in what order and from which thread to use them.
  std::vector<Resposta::Responde> waiting;
  comandos.add(
      "tabs_reorder",
      [&](std::optional<std::string> now) -> Resposta {
        // With a value at hand the body returns it directly, and the call is answered without a
        // callback being stored.
        if (now) return Resultado<std::string>(*now);
        return Resposta::mais_tarde([&](Resposta::Responde responde) { waiting.push_back(std::move(responde)); });
      },
      arg<std::optional<std::string>>("now"));
  EXPECT_EQ(call(R"({"cmd":"tabs_reorder","args":{"now":"at hand"}})"), R"(ok "at hand")");

  // Without the key `now` the optional is empty, so both calls take the waiting path and each
  // leaves one callback.
  windows.send("main", R"({"cmd":"tabs_reorder"})");
  windows.send("main", R"({"cmd":"tabs_reorder"})");
  windows.drain();
  // Stops the test here on a mismatch, because the indexes 0 and 1 are used below.
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_EQ(windows.replies.size(), 1u) << "the window's thread went on without an answer";
  // Answers in reverse order from a foreign thread, then answers the first call a second time.
  // Replies must follow the order of answering: with "at hand" as number 0, the refusal is number
  // 1 and "first" is number 2.
  std::thread([&] {
    waiting[1](falha("second, refused"));
    waiting[0]("first");
    waiting[0]("first, again");
  }).join();
  ASSERT_TRUE(test::wait_until([&] {
    windows.drain();
    return windows.replies.size() == 3u;
  }));
  EXPECT_EQ(windows.replies[1].text, "second, refused");
  EXPECT_FALSE(windows.replies[1].ok);
  EXPECT_EQ(windows.replies[2].text, R"("first")");
  // Draining once more gives the repeated answer a chance to appear; the count must stay at 3.
  windows.drain();
  EXPECT_EQ(windows.replies.size(), 3u);
}

TEST_F(Frame, ACallStillWaitingWhenTheFrameEndsIsAnsweredAndItsLateAnswerDropped) {
  // A frame of its own, so the test can destroy it while the app and the windows live on. Its
  // handler replaces the one set by the fixture.
  auto frame = std::make_unique<Comandos>(app, 1, 1);
  app.set_command_handler(
      [&frame](const janela::Invocation& call, janela::Responder r) { return frame->invoke(call, std::move(r)); });
  using Resposta = Depois<std::string>;
  Resposta::Responde late;
  frame->add("tabs_reorder",
             [&]() { return Resposta::mais_tarde([&](Resposta::Responde responde) { late = std::move(responde); }); });
  windows.send("main", R"({"cmd":"tabs_reorder"})");
  windows.drain();
  // An empty callback would throw when called below, so the test goes no further without one.
  ASSERT_TRUE(late);
  // Destroying the frame answers the call that is still waiting. The callback in `late` outlives
  // the frame, and using it must neither fail nor add a second reply.
  frame.reset();
  late("too late");
  ASSERT_TRUE(test::wait_until([&] {
    windows.drain();
    return !windows.replies.empty();
  }));
  EXPECT_EQ(windows.replies.back().text, "command ended without an answer");
  windows.drain();
  EXPECT_EQ(windows.replies.size(), 1u);
}

// On each of the three threads a body that throws gets its call an answer,
// and the thread goes on serving calls.
TEST_F(Frame, ABodyThatThrowsAnswersAndTheProcessGoesOn) {
  comandos.add("uso_ingerir", []() -> int { throw std::runtime_error("biblioteca"); });
  // Throws a plain int, which a handler for std::exception alone would miss.
  comandos.add("limites_ler", []() -> int { throw 7; });
  comandos.add("tabs_reorder", []() -> int { throw std::runtime_error("na janela"); });
  // Throws from the function handed to `mais_tarde` and not from the body's own statements; the
  // page must get the same answer.
  comandos.add(
      "missions",
      [](std::int64_t id) -> Depois<int> {
        return Depois<int>::mais_tarde([id](Depois<int>::Responde) { throw std::out_of_range(std::to_string(id)); });
      },
      arg<std::int64_t>("id"));
  comandos.add("recursos", [] { return 1; });
  for (const char* body : {R"({"cmd":"uso_ingerir"})", R"({"cmd":"limites_ler"})", R"({"cmd":"tabs_reorder"})",
                           R"({"cmd":"missions","args":{"id":3}})"}) {
    SCOPED_TRACE(body);
    // The answer is the one fixed text each time; neither "biblioteca" nor the thrown values show
    // up in it.
    EXPECT_EQ(call(body), "erro " + std::string(kTrabalhoInterrompido));
    EXPECT_EQ(call(R"({"cmd":"recursos"})"), "ok 1");
  }
}

// Both mistakes throw at registration and do not wait for a call. After the refused second `add`
// the first body is still registered.
TEST_F(Frame, RegisteringOutsideTheTableOrTwiceIsRefused) {
  EXPECT_THROW(comandos.add("nao_existe_aqui", [] {}), std::logic_error);
  comandos.add("tabs_reorder", [] {});
  EXPECT_THROW(comandos.add("tabs_reorder", [] {}), std::logic_error);
  EXPECT_TRUE(comandos.registered("tabs_reorder"));
}

}  // namespace
}  // namespace morvik::comandos
