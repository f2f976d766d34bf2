#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/erro.hpp"
#include "core/base/json.hpp"
#include "core/store/uso_rows.hpp"

namespace morvik::usage {

// What the later lines of a Codex session log need from its earlier ones;
// kept between passes, as compact JSON, in the file's read position.
struct ContextoCodex {
  std::uint64_t linhas = 0;                 // lines consumed so far, every line counted
  std::string cwd;                          // from the last session_meta or turn_context
  std::string modelo;                       // from the last turn_context
  std::optional<std::string> ultimo_total;  // compact text of the thread's last total
  // The response last counted from its usage record ("" when the record
  // names none), while the token_count event that repeats it is still to come.
  std::optional<std::string> resposta_pendente;

  bool operator==(const ContextoCodex&) const = default;
};

struct LeituraCodex {
  std::vector<store::UsoTokenRow> registros;
  std::uint64_t linhas = 0;  // lines in the text read; the caller adds them to `linhas`
};

// The token records of a text of complete Codex log lines (each response's
// usage record, and token_count events that no record already counted), keyed
// by `caminho` and each line's index in the file (`contexto.linhas` + its
// index in the text). Updates the context's cwd, model and last total as it
// goes.
LeituraCodex ler_tokens_codex(std::string_view linhas, std::string_view caminho, ContextoCodex& contexto);

// The compact JSON text of a value, members in byte order of their keys, so
// equal values always give equal texts.
std::string texto_json(const nlohmann::json& valor);

// The stored form: {"linhas":N,"cwd":"...","modelo":"...","ultimo_total":"..."|null,
// "resposta_pendente":"..."|null}. A form without the last member reads too,
// and so does the array of the members in that order, with or without it.
std::string escrever_contexto_codex(const ContextoCodex& contexto);
Resultado<ContextoCodex> ler_contexto_codex(std::string_view texto);

}  // namespace morvik::usage

template <>
struct morvik::json::Record<morvik::usage::ContextoCodex> {
  static constexpr std::string_view name = "ContextoCodex";
  static constexpr auto fields = std::tuple{
      required("linhas", &usage::ContextoCodex::linhas),
      required("cwd", &usage::ContextoCodex::cwd),
      required("modelo", &usage::ContextoCodex::modelo),
      optional("ultimo_total", &usage::ContextoCodex::ultimo_total),
      defaulted("resposta_pendente", &usage::ContextoCodex::resposta_pendente),
  };
};
