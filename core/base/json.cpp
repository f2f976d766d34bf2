/*
 * Words the error for a bad command argument and finds an argument by its exact key.
 */
#include "core/base/json.hpp"

namespace morvik::json {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += command;
  out += "`: ";
  out += reason;
  return out;
}

const nlohmann::json* command_arg_lookup(const nlohmann::json& args, std::string_view key) {
  // get_ref throws when the value is not an object, so arrays and scalars have to leave here.
  if (!args.is_object()) return nullptr;
  const auto& members = args.get_ref<const nlohmann::json::object_t&>();
  const auto it = members.find(key);
  return it == members.end() ? nullptr : &it->second;
}

}  // namespace morvik::json
