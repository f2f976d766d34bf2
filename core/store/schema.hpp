#pragma once
#include <string_view>

#include "core/base/erro.hpp"

struct sqlite3;

namespace morvik::store::detail {

// Creates the tables, brings older files up to date, rewrites verbatim project
// paths and seeds the built-in prices and billing rows. Safe to repeat: on a
// current database it changes nothing, so every open runs it.
Resultado<void> init_schema(sqlite3* db);

// `uso_token`'s secondary indexes. Every open builds whichever is missing
// (`build_uso_token_indexes`), so a pass that dropped them and never got to
// build them again (the process died) leaves no file without them.
inline constexpr std::string_view kIndicesUsoToken =
    "CREATE INDEX IF NOT EXISTS uso_token_quando ON uso_token (quando);\n"
    "CREATE INDEX IF NOT EXISTS uso_token_cwd ON uso_token (cwd);\n";

// `uso_token`'s key index, which keeps a key from being stored twice. Being
// an index of its own, not the table's primary key, it can go while a pass
// fills an empty table and be built once, sorted, at its end. Files made
// before it keep their primary key and never get it.
inline constexpr std::string_view kIndiceChaveUsoToken =
    "CREATE UNIQUE INDEX IF NOT EXISTS uso_token_chave ON uso_token (chave);\n";

// Whether `uso_token`'s key is the index above (a file made since it came),
// not the table's primary key.
Resultado<bool> uso_token_has_key_index(sqlite3* db);

// Builds `uso_token`'s key index where it is away. A key found stored twice
// (two writers told keys apart in memory at once) keeps its first row, and
// the removal of the others is logged.
Resultado<void> build_uso_token_key_index(sqlite3* db);

// Builds whichever of `uso_token`'s indexes is missing: the secondary ones
// and, where the key has it, the key index.
Resultado<void> build_uso_token_indexes(sqlite3* db);

}  // namespace morvik::store::detail
