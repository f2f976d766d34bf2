#pragma once
#include <string_view>

namespace morvik::git {

// Whether a setting of a repository's own configuration is known to start
// no program and to point git at nothing outside the repository, so a copied
// folder may carry it without asking. `chave` is as git lists it: section
// and variable lower-cased, the subsection between them as written. Anything
// not known is not harmless.
bool ajuste_inofensivo(std::string_view chave, std::string_view valor);

}  // namespace morvik::git
