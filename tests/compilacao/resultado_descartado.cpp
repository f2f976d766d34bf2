// Built only by the check beside it, never linked: once as it is, which must
// be refused, and once with MORVIK_USA_O_RESULTADO, which must build.
#include "core/base/erro.hpp"

morvik::Resultado<void> tentar();

void chamar() {
#ifdef MORVIK_USA_O_RESULTADO
  (void)tentar();  // this file checks the compiler, not the call
#else
  tentar();
#endif
}
