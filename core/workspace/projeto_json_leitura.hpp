#pragma once
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/erro.hpp"

namespace morvik::workspace {

// The members of a projeto.json object that the reader knows, each as the
// untyped value it holds, so that a bad value costs only its own key.
struct CamposDoProjetoJson {
  std::map<std::string, nlohmann::json, std::less<>> valores;  // a null counts as absent
  // Known keys given more than once, in the order they were first repeated;
  // none of their values is kept, since it is not clear which one was meant.
  std::vector<std::string> repetidos;
};

// Reads the text as one JSON object, skipping the keys not in `conhecidos`.
// Fails only when the text is not that object: the fault, then its line and
// column, in the UI language.
Resultado<CamposDoProjetoJson> ler_campos_do_projeto_json(std::string_view text,
                                                          std::span<const std::string_view> conhecidos);

}  // namespace morvik::workspace
