#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The process environment is read and changed under one lock, so that a
// change (a test's) never meets a reader on another thread: every read and
// change of it goes through these.
namespace morvik {

// The variable's value as it stands, byte for byte; nothing when unset.
// Thread: any.
std::optional<std::string> variavel_do_processo(std::string_view nome);
// Sets the variable, or unsets it for no value. Thread: any.
void definir_variavel_do_processo(const std::string& nome, const std::optional<std::string>& valor);
// Each "NAME=value" of the process environment, as they stand. Thread: any.
std::vector<std::string> ambiente_do_processo();

}  // namespace morvik
