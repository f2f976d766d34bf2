#pragma once
#include "core/base/erro.hpp"

struct sqlite3;

namespace morvik::store::detail {

// Creates the tables, brings older files up to date, rewrites verbatim project
// paths and seeds the built-in prices and billing rows. Safe to repeat: on a
// current database it changes nothing, so every open runs it.
Resultado<void> init_schema(sqlite3* db);

}  // namespace morvik::store::detail
