/*
 * Compares task type names by turning both into the same kind of trimmed, lower-cased key, with
 * ICU doing the lowering.
 */
#include "core/workspace/task_type.hpp"

#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include "core/base/utf8.hpp"

namespace morvik::workspace {
namespace {

std::string name_key(std::string_view name) {
  const std::string_view trimmed = trim_unicode_whitespace(name);
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(trimmed.data(), static_cast<int32_t>(trimmed.size())));
  // The root locale keeps the key independent of the machine's language; Turkish rules would lower
  // `I` differently.
  text.toLower(icu::Locale::getRoot());
  std::string key;
  text.toUTF8String(key);
  return key;
}

}  // namespace

bool task_type_name_matches(const TipoTarefa& tipo, std::string_view name) {
  return name_key(tipo.nome) == name_key(name);
}

}  // namespace morvik::workspace
