/*
 * Checks resource states against real files in a temporary project, with tickets and locks made by
 * the helpers in teste. The cases cover which file names count as resources, when a holder is
 * believed, how a free ticket's age decides whether it is listed, kept or removed, and which
 * leftovers a cleaning pass takes. File ages are set explicitly, so no test has to wait.
 */
#include "core/coordenacao/estado_recurso.hpp"

#include <gtest/gtest.h>

#include "core/coordenacao/turnos_de_teste.hpp"

namespace morvik::coordenacao {
namespace {

using namespace std::chrono_literals;
using teste::Held;

std::vector<std::string> names_of(const std::vector<EstadoRecurso>& estados) {
  std::vector<std::string> out;
  for (const auto& e : estados) out.push_back(e.nome);
  return out;
}

TEST(EstadosDosRecursos, ListsEveryResourceWithTurnFilesSortedByBytes) {
  test::TempDir projeto;
  EXPECT_TRUE(estados_dos_recursos(teste::recursos_de(projeto.path()), {}).value().empty());
  const auto pasta = pasta_recursos(projeto.path());
  std::filesystem::create_directories(pasta / "b.fila");
  std::filesystem::create_directories(pasta / "a.fila");
  // Three of these give no resource: DB is not a valid resource name, x.uso.json.5.tmp does not
  // end in a turn suffix, and .gitignore has none. The other names sort by byte, so "-" comes
  // before "9" and "9" before the letters.
  for (const char* name : {"z.trava", "9.uso.json", "-x.trava", "DB.trava", "x.uso.json.5.tmp", ".gitignore"}) {
    test::write_file(pasta / name, "");
  }
  const auto estados = estados_dos_recursos(teste::recursos_de(projeto.path()), {}).value();
  EXPECT_EQ(names_of(estados), (std::vector<std::string>{"-x", "9", "a", "b", "z"}));
  for (const auto& estado : estados) {
    EXPECT_TRUE(estado.fila.empty());
    EXPECT_FALSE(estado.uso);
  }
}

TEST(EstadoDoRecurso, ShowsOnlyAHolderWhoseLockAndTicketAreLive) {
  test::TempDir projeto;
  const auto pasta = pasta_recursos(projeto.path());
  auto dono = teste::holder(projeto.path(), "db", {10, 7, 1, 100}, 10, "npm test");
  auto waiting = teste::ticket(projeto.path(), "db", {20, 7, 2, 200}, "make");
  // Equal to `waiting` but for the last field, 150 against 200, so it must be listed first
  // although it was created later.
  auto other_task_same_time = teste::ticket(projeto.path(), "db", {20, 7, 2, 150}, "make again");

  auto estado = estado_do_recurso(teste::recursos_de(projeto.path()), "db", {}).value();
  ASSERT_TRUE(estado.uso);
  EXPECT_EQ(*estado.uso, (Uso{7, 1, 100, 10, "npm test"}));
  // Three tickets are live, but the holder's own is not part of the queue.
  ASSERT_EQ(estado.fila.size(), 2u);
  EXPECT_EQ(estado.fila[0], (EntradaFila{{20, 7, 2, 150}, "make again"}));
  EXPECT_EQ(estado.fila[1], (EntradaFila{{20, 7, 2, 200}, "make"}));

  // The holder record names a process with no live ticket: no holder, and
  // every live ticket waits.
  test::write_file(pasta / nome_do_uso("db"), uso_para_texto({7, 1, 999, 10, "gone"}));
  // The ticket with pid 100 is still live but no longer matches the record, so it joins the two
  // waiting ones.
  estado = estado_do_recurso(projeto.path(), "db", {});
  EXPECT_FALSE(estado.uso);
  EXPECT_EQ(estado.fila.size(), 3u);

  // The holder died: its lock file is free.
  test::write_file(pasta / nome_do_uso("db"), uso_para_texto({7, 1, 100, 10, "npm test"}));
  // The record matches the live ticket again, so the released lock alone must make the holder
  // disappear.
  dono.trava.fd.reset();
  estado = estado_do_recurso(projeto.path(), "db", {});
  EXPECT_FALSE(estado.uso);
}

TEST(ListarRecurso, CountsFreeTicketsOnlyWithinTheGraceAndCleansOnlyWhenAsked) {
  test::TempDir projeto;
  const auto fila = pasta_fila(pasta_recursos(projeto.path()), "db");
  const Senha young{1, 7, 1, 11}, old{2, 7, 2, 22}, expired{3, 7, 3, 33};
  auto a = teste::ticket(projeto.path(), "db", young, "a", false);
  auto b = teste::ticket(projeto.path(), "db", old, "b", false);
  auto c = teste::ticket(projeto.path(), "db", expired, "c", false);
  // The three ages fall on different sides of the two limits: 1 s is within the grace, 4 s is past
  // it but within the 10 s guard, and 20 s is past both.
  teste::set_age(fila / nome_da_senha(young, "senha"), 1s);
  teste::set_age(fila / nome_da_senha(old, "senha"), 4s);
  teste::set_age(fila / nome_da_senha(expired, "senha"), 20s);
  ConfigVez config;
  config.guarda = 10s;

  const auto guardada = teste::pasta(fila);
  EXPECT_EQ(listar_recurso(guardada, config, false).value(), (std::vector<Senha>{young}));
  // Listing without `limpar` leaves even an expired ticket on disk.
  EXPECT_TRUE(std::filesystem::exists(fila / nome_da_senha(expired, "senha")));
  EXPECT_EQ(listar_recurso(guardada, config, true).value(), (std::vector<Senha>{young}));
  EXPECT_FALSE(std::filesystem::exists(fila / nome_da_senha(expired, "senha")));
  EXPECT_FALSE(std::filesystem::exists(fila / nome_da_senha(expired, "json")));
  // At 4 s the ticket is too old to be listed but too young to be removed, since the guard is 10
  // s.
  EXPECT_TRUE(std::filesystem::exists(fila / nome_da_senha(old, "senha")));
}

TEST(ListarRecurso, RemovesLeftoversOnlyAfterAMinuteOrTheGuard) {
  struct Case {
    const char* name;
    const char* file;
    bool held;
    std::chrono::milliseconds age;
    bool removed;
  };
  const Case cases[] = {
      {"old temporary", "1-7-1-5.json.5.tmp", false, 61s, true},
      {"young temporary", "1-7-1-5.json.5.tmp", false, 30s, false},
      {"orphan request record, guard 0 still waits a minute", "1-7-1-5.json", false, 30s, false},
      {"old orphan request record", "1-7-1-5.json", false, 61s, true},
      {"old abandoned new ticket", "1-7-1-5.nova", false, 61s, true},
      {"new ticket held by a live creator", "1-7-1-5.nova", true, 3600s, false},
      {"unparsable ticket name", "x-y.senha", false, 3600s, false},
      {"other file", "notes.txt", false, 3600s, false},
  };
  ConfigVez config;
  // With no guard the limit is the larger of 0 and 60000 ms, so 61 s is old enough and 30 s is
  // not.
  config.guarda = 0s;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir projeto;
    const auto fila = pasta_fila(pasta_recursos(projeto.path()), "db");
    // Stays in scope until the end of the case, so a lock asked for with `held` lasts through both
    // listings.
    auto held = Held::file(fila / c.file, c.held);
    teste::set_age(fila / c.file, c.age);
    const auto guardada = teste::pasta(fila);
    // None of these files is a ticket, so the list is empty even for the held one, and a listing
    // without `limpar` must leave the file in place.
    EXPECT_TRUE(listar_recurso(guardada, config, false).value().empty());
    EXPECT_TRUE(std::filesystem::exists(fila / c.file));
    EXPECT_TRUE(listar_recurso(guardada, config, true));
    EXPECT_EQ(!std::filesystem::exists(fila / c.file), c.removed);
  }
}

}  // namespace
}  // namespace morvik::coordenacao
