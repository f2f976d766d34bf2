#pragma once
#include <string_view>

#include "core/base/erro.hpp"

struct sqlite3;

namespace morvik::store::detail {

// Creates the tables, brings older files up to date, rewrites verbatim project
// paths and seeds the built-in prices and billing rows. Safe to repeat: on a
// current database it changes nothing, so every open runs it.
Resultado<void> init_schema(sqlite3* db);

// `uso_token`'s secondary indexes. Every open builds whichever is missing, so
// a pass that dropped them and never got to build them again (the process
// died) leaves no file without them.
inline constexpr std::string_view kIndicesUsoToken =
    "CREATE INDEX IF NOT EXISTS uso_token_quando ON uso_token (quando);\n"
    "CREATE INDEX IF NOT EXISTS uso_token_cwd ON uso_token (cwd);\n";

}  // namespace morvik::store::detail
