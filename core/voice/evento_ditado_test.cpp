/*
 * Checks the exact JSON of each event variant, including key order and the absence of spaces.
 */
#include "core/voice/evento_ditado.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace morvik::voice {
namespace {

TEST(EventoDitado, WritesEachVariantTaggedByTipo) {
  // Beyond one case per variant, these cover escaped quotes, a notice that is present or null, and
  // an infinite level. The level 0.25 is exact in binary, so its printed form does not depend on
  // rounding.
  const std::pair<EventoDitado, const char*> cases[] = {
      {evento::Parcial{"quase"}, R"({"tipo":"parcial","texto":"quase"})"},
      {evento::Trecho{"abra \"o\" terminal"}, R"({"tipo":"trecho","texto":"abra \"o\" terminal"})"},
      {evento::Vazio{}, R"({"tipo":"vazio"})"},
      {evento::Motor{workspace::Motor::whisper, "Usando Whisper local"},
       R"({"tipo":"motor","motor":"whisper","aviso":"Usando Whisper local"})"},
      {evento::Motor{workspace::Motor::mac, std::nullopt}, R"({"tipo":"motor","motor":"mac","aviso":null})"},
      {evento::Nivel{0.25f}, R"({"tipo":"nivel","rms":0.25})"},
      {evento::Nivel{std::numeric_limits<float>::infinity()}, R"({"tipo":"nivel","rms":null})"},
      {evento::Erro{"sem microfone"}, R"({"tipo":"erro","mensagem":"sem microfone"})"},
      {evento::Fim{}, R"({"tipo":"fim"})"},
  };
  // Each pair is compared as a whole string, so an extra or missing key fails too.
  for (const auto& [evento, expected] : cases) {
    EXPECT_EQ(evento_ditado_json(evento), expected);
  }
}

}  // namespace
}  // namespace morvik::voice
