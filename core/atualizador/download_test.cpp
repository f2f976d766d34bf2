#include "core/atualizador/download.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace morvik::atualizador
