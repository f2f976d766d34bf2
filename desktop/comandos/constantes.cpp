/*
 * Registers three commands: two answer constants, and `recursos` answers a record of switches
 * worked out from the command table and the registrations. A call runs from the lambda to
 * recursos(), which asks presente() once per switch, and the Record specialisation gives the
 * struct its JSON form. Nothing is cached, so the answer follows the registry as it stands at that
 * moment.
 */
#include "desktop/comandos/constantes.hpp"

#include <algorithm>

namespace morvik::comandos {
namespace {

struct RecursosApp {
  bool maestro = false;
  bool medidor = false;
  bool uso = false;
  bool anexos = false;
  bool ditado = false;
  bool navegador = false;
  bool atualizacao = false;
  bool diagnostico = false;
};

bool presente(const Comandos& comandos, Recurso recurso) {
  // Rows of other features pass the test untouched, so one row of this feature without a body is
  // enough for false. A feature with no row at all would come out true.
  return std::ranges::all_of(tabela_de_comandos(), [&](const ComandoDaTabela& c) {
    return c.recurso != recurso || comandos.registered(c.nome);
  });
}

RecursosApp recursos(const Comandos& comandos) {
  return RecursosApp{
      .maestro = presente(comandos, Recurso::maestro),
      .medidor = presente(comandos, Recurso::medidor),
      .uso = presente(comandos, Recurso::uso),
      .anexos = presente(comandos, Recurso::anexos),
      .ditado = presente(comandos, Recurso::ditado),
      .navegador = presente(comandos, Recurso::navegador),
      .atualizacao = presente(comandos, Recurso::atualizacao),
      .diagnostico = presente(comandos, Recurso::diagnostico),
  };
}

}  // namespace
}  // namespace morvik::comandos

template <>
struct morvik::json::Record<morvik::comandos::RecursosApp> {
  using T = morvik::comandos::RecursosApp;
  static constexpr std::string_view name = "RecursosApp";
  // The order here is the order of the keys in the answer, which the test compares as whole text.
  static constexpr auto fields = std::tuple{
      json::required("maestro", &T::maestro),
      json::required("medidor", &T::medidor),
      json::required("uso", &T::uso),
      json::required("anexos", &T::anexos),
      json::required("ditado", &T::ditado),
      json::required("navegador", &T::navegador),
      json::required("atualizacao", &T::atualizacao),
      json::required("diagnostico", &T::diagnostico),
  };
};

namespace morvik::comandos {

// The `recursos` body keeps a reference to `comandos`, so the registry must outlive it and stay at
// the same address.
void registrar_comandos_constantes(Comandos& comandos) {
  comandos.add("plataforma", [] { return std::string("linux"); });
  // The body reads the registrations when called, after every area has added its commands.
  comandos.add("recursos", [&comandos] { return recursos(comandos); });
  comandos.add("modo_teste", [] { return false; });
}

}  // namespace morvik::comandos
