#pragma once
#include <chrono>
#include <string>

#include "desktop/comandos/comandos.hpp"
#include "desktop/janela/test_window_system.hpp"
#include "tests/support/process.hpp"

namespace morvik::comandos::test {
// A file's `test::` finds the shared helpers too, wherever a batch of test
// files has declared this namespace before it.
using namespace morvik::test;

// The frame over a window system without a display; calls go in as a page
// would send them and come back as "ok <json>" or "erro <text>".
struct TestFrame {
  janela::test::TestWindowSystem windows;
  janela::App app{windows, {}};
  Comandos comandos{app, 4, 2};

  TestFrame() {
    app.set_command_handler(
        [this](const janela::Invocation& call, janela::Responder r) { return comandos.invoke(call, std::move(r)); });
  }

  std::string call(const std::string& label, const std::string& body,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const std::size_t before = windows.replies.size();
    windows.send(label, body);
    morvik::test::wait_until(
        [&] {
          windows.drain();
          return windows.replies.size() > before;
        },
        timeout);
    if (windows.replies.size() <= before) return "no answer";
    const auto& reply = windows.replies.back();
    return (reply.ok ? "ok " : "erro ") + reply.text;
  }
  std::string call(const std::string& body) { return call("main", body); }
};

}  // namespace morvik::comandos::test
