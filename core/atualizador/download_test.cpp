/*
 * Checks the address rule with a table of URLs, then lets a loopback server answer with redirects
 * and compares the requests it received with those allowed to reach it. The second test therefore
 * proves both the error returned and that no request followed a refused hop.
 */
#include "core/atualizador/download.hpp"

#include <gtest/gtest.h>

#include "tests/support/http_server.hpp"
#include "tests/support/language.hpp"

namespace morvik::atualizador {
namespace {

TEST(Download, FetchesOnlyHttpsOrPlainHttpToThisMachine) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://releases.example.com/latest.json", true},
      {"http://127.0.0.1:8080/latest.json", true},
      {"http://127.9.9.9/x", true},
      {"http://localhost:1/x", true},
      {"http://[::1]:9/x", true},
      {"http://example.com/latest.json", false},
      {"http://127.0.0.1.example.com/x", false},
      {"http://127.0.0.1:80@example.com/x", false},
      {"http://10.0.0.1/x", false},
      {"HTTPS://example.com/x", false},
      {"file:///etc/passwd", false},
      {"ftp://127.0.0.1/x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(endereco_permitido(c.url), c.allowed);
  }
}

// Every address a redirect leads to is held to the rule the first one is.
// 0.0.0.0 is not this machine by that rule, though Linux connects it to our
// loopback server: a request reaching the server for it is a hop followed.
TEST(Download, EachRedirectIsHeldToTheRuleOfTheFirstAddress) {
  test::LanguageGuard language(false);
  // `asked` lists the targets the server must see, in order. Its last entry also tells the
  // outcome: ending in "/latest.json" means the download succeeds.
  const struct {
    const char* path;
    std::vector<std::string> asked;
  } cases[] = {
      {"/here", {"/here", "/latest.json"}},
      {"/elsewhere", {"/elsewhere"}},
      {"/here-then-elsewhere", {"/here-then-elsewhere", "/elsewhere"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The handler needs the port, which is known only once the server exists. It is captured by
    // reference and filled in before the first request; declared first, it also outlives the
    // server.
    std::string port;
    test::LoopbackHttpServer server([&](const test::HttpRequest& r) {
      test::HttpReply reply;
      const auto moved = [&](std::string to) {
        reply.status = 302;
        reply.headers = {{"Location", std::move(to)}, {"Content-Length", "0"}};
      };
      if (r.target == "/here") {
        moved("/latest.json");
      } else if (r.target == "/elsewhere") {
        moved("http://0.0.0.0:" + port + "/elsewhere.json");
      } else if (r.target == "/here-then-elsewhere") {
        // "localhost" is another allowed name for this same server, so this hop is followed and
        // the refusal has to come at the second one.
        moved("http://localhost:" + port + "/elsewhere");
      } else {
        reply.headers = {{"Content-Length", "2"}};
        reply.body = "{}";
      }
      return reply;
    });
    // Cutting the known prefix from the server's base address leaves the port.
    port = server.url("").substr(std::string_view("http://127.0.0.1:").size());
    rede::HttpClient client(std::chrono::seconds(5), std::chrono::seconds(5));
    const auto body = baixar_em_memoria(client, server.url(c.path), 1024);
    if (c.asked.back() == "/latest.json") {
      ASSERT_TRUE(body) << body.error().texto;
      EXPECT_EQ(*body, "{}");
    } else {
      ASSERT_FALSE(body) << "fetched " << *body;
      // The guard above selects Portuguese, so the expected text is the Portuguese one.
      EXPECT_EQ(body.error().texto, "endereço não permitido: http://0.0.0.0:" + port + "/elsewhere.json");
    }
    // "/elsewhere.json" must be missing here: the refusal has to come before the request, not
    // after its answer.
    std::vector<std::string> asked;
    for (const auto& request : server.requests()) asked.push_back(request.target);
    EXPECT_EQ(asked, c.asked);
  }
}

}  // namespace
}  // namespace morvik::atualizador
