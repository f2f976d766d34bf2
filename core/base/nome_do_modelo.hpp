#pragma once
#include <string_view>

#include "core/base/erro.hpp"

namespace morvik {

// A model name goes after `-m`/`--model` as its own argument, and it often
// comes from a repository's file or a plan: one that starts with "-" would
// reach the agent's parser as a flag, and blanks or control characters hide
// what it is. Those are refused with a text that names the value.
Resultado<void> check_model_name(std::string_view modelo);

}  // namespace morvik
