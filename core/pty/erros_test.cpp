/*
 * Checks the error texts in both languages and the cause a context error keeps. The language is
 * process-wide state, so the tests that switch it hold a LanguageGuard, and their expectations
 * depend on the last set_global_language call before them.
 */
#include "core/pty/erros.hpp"

#include <gtest/gtest.h>

#include "core/base/idioma.hpp"

namespace morvik::pty {
namespace {

// Puts Portuguese back however the test ends, so that later tests start from it.
struct LanguageGuard {
  ~LanguageGuard() { set_global_language(false); }
};

TEST(PtyError, DataErrorsPickTheirLanguageWhenShown) {
  LanguageGuard guard;
  set_global_language(false);
  const auto running = PtyError::already_running("p1");
  const auto missing = PtyError::not_found("claude");
  EXPECT_EQ(running.message(), "painel p1 já tem um terminal");
  EXPECT_EQ(missing.message(), "claude não encontrado");
  // The same two objects are asked again, which shows that they stored data and not finished text.
  set_global_language(true);
  EXPECT_EQ(running.message(), "pane p1 already has a terminal");
  EXPECT_EQ(missing.message(), "claude not found");
  EXPECT_EQ(running.kind(), PtyError::Kind::already_running);
  EXPECT_EQ(missing.subject(), "claude");
}

TEST(PtyError, ContextShowsItselfAndKeepsTheCause) {
  const auto e = PtyError::context("abrir pty", Erro{"No such device"});
  EXPECT_EQ(e.message(), "abrir pty");
  // Stops the test on a null cause, which the next line would dereference.
  ASSERT_NE(e.cause(), nullptr);
  EXPECT_EQ(e.cause()->texto, "No such device");
}

TEST(ErrorTexts, AttachmentAndTerminalBuilders) {
  LanguageGuard guard;
  struct Case {
    std::uint64_t limit;
    const char* pt;
    const char* en;
  };
  const Case cases[] = {
      {10485760, "arquivo maior que 10 MB", "file larger than 10 MB"},
      {10485761, "arquivo maior que 11 MB", "file larger than 11 MB"},
      {1, "arquivo maior que 1 MB", "file larger than 1 MB"},
      {0, "arquivo maior que 0 MB", "file larger than 0 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    set_global_language(false);
    EXPECT_EQ(file_too_large_error(c.limit).texto, c.pt);
    set_global_language(true);
    EXPECT_EQ(file_too_large_error(c.limit).texto, c.en);
  }
  set_global_language(true);
  EXPECT_EQ(pane_without_terminal_error("abc").texto, "painel abc sem terminal");
  // The byte 0xFF is never valid in UTF-8, so it comes out as the replacement character.
  EXPECT_EQ(invalid_file_name_error("/tmp/x\xFF").texto, "invalid file name: /tmp/x\uFFFD");
  set_global_language(false);
  EXPECT_EQ(invalid_file_name_error("/tmp/").texto, "nome de arquivo inválido: /tmp/");
}

}  // namespace
}  // namespace morvik::pty
