#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/erro.hpp"

namespace morvik::atualizador {

// One file of a release: where to fetch it and the text of its .minisig file.
struct ArquivoDoLancamento {
  std::string url;
  std::string assinatura;
};

// What a release ships for this platform.
struct PacoteLinux {
  ArquivoDoLancamento executavel;
  ArquivoDoLancamento biblioteca;
};

// The release manifest "latest.json": {"versao", "notas", "linux-x86_64":
// {"executavel": {"url", "assinatura"}, "biblioteca": {...}}}. Other keys
// (other platforms) are skipped.
struct Manifesto {
  std::string versao;
  std::optional<std::string> notas;
  std::optional<PacoteLinux> linux_x86_64;
};

Resultado<Manifesto> ler_manifesto(std::string_view texto);

// Fetches and reads the manifest at `endpoint` within `limite` (then
// "tempo esgotado" / "timed out"). Every address in it must be one the updater may fetch.
Resultado<Manifesto> buscar_manifesto(const std::string& endpoint, std::chrono::milliseconds limite);

}  // namespace morvik::atualizador
