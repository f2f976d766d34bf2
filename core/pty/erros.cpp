/*
 * Builds the terminal layer's errors and turns them into text. The factories store a kind, a
 * subject and perhaps a cause, and message() chooses the wording from the kind at each call,
 * whereas the free functions format their text once, into an Erro that a later language switch
 * doesn't change.
 */
#include "core/pty/erros.hpp"

#include <fmt/format.h>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"

namespace morvik::pty {

PtyError::PtyError(Kind kind, std::string subject, std::shared_ptr<const Erro> cause)
    : kind_(kind), subject_(std::move(subject)), cause_(std::move(cause)) {}

PtyError PtyError::already_running(std::string pane) { return {Kind::already_running, std::move(pane), nullptr}; }

PtyError PtyError::not_found(std::string program) { return {Kind::not_found, std::move(program), nullptr}; }

PtyError PtyError::context(std::string context, Erro cause) {
  // Shared and const, so copies of the error point at one cause.
  return {Kind::context, std::move(context), std::make_shared<const Erro>(std::move(cause))};
}

PtyError PtyError::plain(Erro error) { return {Kind::plain, std::move(error.texto), nullptr}; }

std::string PtyError::message() const {
  switch (kind_) {
    case Kind::already_running:
      return fmt::format(fmt::runtime(tr("painel {} já tem um terminal", "pane {} already has a terminal")), subject_);
    case Kind::not_found: return fmt::format(fmt::runtime(tr("{} não encontrado", "{} not found")), subject_);
    case Kind::context:
    case Kind::plain: return subject_;
  }
  return subject_;
}

Erro pane_without_terminal_error(const std::string& pane) { return Erro{fmt::format("painel {} sem terminal", pane)}; }

Erro invalid_file_name_error(const std::filesystem::path& path) {
  return Erro{fmt::format(fmt::runtime(tr("nome de arquivo inválido: {}", "invalid file name: {}")),
                          utf8_lossy(path.native()))};
}

Erro file_too_large_error(std::uint64_t limit_bytes) {
  constexpr std::uint64_t kMebibyte = 1024 * 1024;
  // Rounds up by the remainder, which can't overflow as adding before the division could: 10485761
  // gives 10 plus 1, so 11, and 0 stays 0.
  const std::uint64_t mb = limit_bytes / kMebibyte + (limit_bytes % kMebibyte != 0 ? 1 : 0);
  return Erro{fmt::format(fmt::runtime(tr("arquivo maior que {} MB", "file larger than {} MB")), mb)};
}

}  // namespace morvik::pty
