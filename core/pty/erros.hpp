#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "core/base/erro.hpp"

namespace morvik::pty {

// A terminal operation's failure. `AlreadyRunning` and `NotFound` carry their
// subject and pick their text in the UI language each time they are shown,
// so an error made in Portuguese reads in English after a switch. A context
// error shows its context alone and keeps what caused it attached.
class PtyError {
 public:
  enum class Kind { already_running, not_found, context, plain };

  static PtyError already_running(std::string pane);
  static PtyError not_found(std::string program);
  static PtyError context(std::string context, Erro cause);
  static PtyError plain(Erro error);

  Kind kind() const { return kind_; }
  // The pane of `already_running`, the program of `not_found`.
  const std::string& subject() const { return subject_; }
  const Erro* cause() const { return cause_.get(); }

  // The outermost message, in the language in force now.
  std::string message() const;
  Erro to_erro() const { return Erro{message()}; }

 private:
  PtyError(Kind kind, std::string subject, std::shared_ptr<const Erro> cause);

  Kind kind_;
  std::string subject_;
  std::shared_ptr<const Erro> cause_;
};

template <typename T>
using PtyResultado = std::expected<T, PtyError>;

// "painel {} sem terminal": one text in both languages.
Erro pane_without_terminal_error(const std::string& pane);

// The attachment helpers' texts, in the language in force when they are made.
Erro invalid_file_name_error(const std::filesystem::path& path);
Erro file_too_large_error(std::uint64_t limit_bytes);

}  // namespace morvik::pty
