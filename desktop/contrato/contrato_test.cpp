/*
 * Compares the TypeScript contract generated from the registered commands, an event list and a
 * table of refusals with the copy committed in the source tree. The one test registers the
 * application's commands on a test frame, has contrato_ts turn them and the two tables into text,
 * then reads the committed file back. A line-by-line comparison picks out the first mismatch, so a
 * stale file fails with a short message instead of two full dumps. With the environment switch
 * set, the file is rewritten before it is read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/maestro/admission.hpp"
#include "desktop/app/atalhos.hpp"
#include "desktop/app/registro_de_comandos.hpp"
#include "desktop/app/setup.hpp"
#include "desktop/app/window_events.hpp"
#include "desktop/atualizacao/servico.hpp"
#include "desktop/bandeja/medidor.hpp"
#include "desktop/comandos/compartilhar.hpp"
#include "desktop/comandos/projetos.hpp"
#include "desktop/comandos/test_frame.hpp"
#include "desktop/contrato/contrato.hpp"
#include "desktop/ditado/atalho.hpp"
#include "desktop/ditado/modelo.hpp"
#include "desktop/ditado/sessao.hpp"
#include "desktop/estado/evento_do_agente.hpp"
#include "desktop/limites/limites_state.hpp"
#include "desktop/missoes/missoes.hpp"
#include "desktop/paineis/pedido_de_confirmacao.hpp"
#include "desktop/paineis/ui.hpp"
#include "tests/build_paths.hpp"

namespace morvik::contrato {
namespace {

constexpr const char* kContrato = MORVIK_SOURCE_DIR "/web/src/app/ipc/contrato.gerado.ts";

// The commands come from the frame, but events reach contrato_ts through this table: one left out
// here is not passed to it.
constexpr EventoDoContrato kEventos[] = {
    EventoDoContrato::de(estado::kEstadoDoAgente),
    EventoDoContrato::de(paineis::kSaidaDoPainel),
    EventoDoContrato::de(paineis::kFimDoPainel),
    EventoDoContrato::de(paineis::kEsperaDoPainel),
    EventoDoContrato::de(paineis::kComandosDoProjeto),
    EventoDoContrato::de(missoes::kMissaoMudou),
    EventoDoContrato::de(comandos::kCompartilhamentoMudou),
    EventoDoContrato::de(comandos::kCompartilhamentoEncerrado),
    EventoDoContrato::de(comandos::kProjetoCompartilhadoEncerrado),
    EventoDoContrato::de(comandos::kProjetoLido),
    EventoDoContrato::de(limites::kLimitesConfig),
    EventoDoContrato::de(limites::kLimitesAtualizados),
    EventoDoContrato::de(atualizacao::kEventoAtualizacao),
    EventoDoContrato::de(app::kEventoUltimoPrint),
    EventoDoContrato::de(app::kCatalogoAtualizado),
    EventoDoContrato::de(app::kFecharPedido),
    EventoDoContrato::de(app::kEncerrando),
    EventoDoContrato::de(bandeja::kAbrirPreferencias),
    EventoDoContrato::de(ditado::kEventoDitado),
    EventoDoContrato::de(ditado::kEventoAtalho),
    EventoDoContrato::de(ditado::kEventoModelo),
};

// Each name is paired with the constant the C++ side declares, not a retyped text, so a changed
// constant reaches contrato_ts with no edit here.
constexpr RecusaReconhecida kRecusas[] = {
    {"confirmarAprovacao", maestro::kConfirmarAprovacao},
    {"descartarDependentes", maestro::kDescartarDependentes},
    {"faltaAceiteFinal", missoes::kFaltaAceiteFinal},
};

// The first line where the two texts part, with both versions of it.
std::string first_difference(const std::string& gerado, const std::string& gravado) {
  std::istringstream a(gerado);
  std::istringstream b(gravado);
  std::string linha_a;
  std::string linha_b;
  for (int n = 1;; ++n) {
    // Both sides are read before either is tested, which keeps the two streams on the same line
    // number.
    const bool tem_a = static_cast<bool>(std::getline(a, linha_a));
    const bool tem_b = static_cast<bool>(std::getline(b, linha_b));
    if (!tem_a && !tem_b) return {};
    // The flags count as well as the texts: for "x\n" against "x\n\n" the second read leaves both
    // strings empty, and tem_a != tem_b alone shows that one side has ended.
    if (tem_a != tem_b || linha_a != linha_b) {
      return "line " + std::to_string(n) + "\n  registered: " + (tem_a ? linha_a : "(end)") +
             "\n  committed:  " + (tem_b ? linha_b : "(end)");
    }
  }
}

// The page's types come from what the commands register; the committed file
// must be what they give now. MORVIK_CONTRATO_GRAVAR=1 writes it instead
// (scripts/contrato).
TEST(Contrato, TheCommittedPageContractIsWhatTheCommandsRegister) {
  comandos::test::TestFrame frame;
  app::registrar_comandos(frame.comandos);
  const auto gerado = contrato_ts(frame.comandos, kEventos, kRecusas);
  // Stops here when generation fails, so a failed run in writing mode leaves the committed file as
  // it was.
  ASSERT_TRUE(gerado) << gerado.error().texto;

  const char* gravar = std::getenv("MORVIK_CONTRATO_GRAVAR");
  if (gravar != nullptr && std::string(gravar) == "1") {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened again for reading below.
    std::ofstream(kContrato, std::ios::binary | std::ios::trunc) << *gerado;
  }
  std::ifstream arquivo(kContrato, std::ios::binary);
  std::ostringstream gravado;
  gravado << arquivo.rdbuf();
  const std::string diferenca = first_difference(*gerado, gravado.str());
  EXPECT_TRUE(diferenca.empty()) << "web/src/app/ipc/contrato.gerado.ts is stale (scripts/contrato writes it again), "
                                 << diferenca;
}

}  // namespace
}  // namespace morvik::contrato
