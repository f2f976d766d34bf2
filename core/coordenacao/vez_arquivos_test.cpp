/*
 * Exercises the turn files against real files, locks and environment variables. Tables of inputs
 * cover resource names, ticket stems, timings and records, with SCOPED_TRACE naming the failing
 * case. The lock and age tests work in a temporary folder and reach it through PastaGuardada, as
 * the code under test does. They need only one process, because a second opening of a file
 * conflicts with the first.
 */
#include "core/coordenacao/vez_arquivos.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "core/coordenacao/turnos_de_teste.hpp"
#include "tests/support/env.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::coordenacao {
namespace {

// The 40 and 41 character names sit on either side of the length limit. "ação" fails on its first
// non-ASCII byte.
TEST(NomeDeRecurso, AllowsOneToFortyLowercaseDigitsOrHyphens) {
  const std::pair<std::string, bool> cases[] = {
      {"a", true},
      {"7", true},
      {"-", true},
      {std::string(40, 'x'), true},
      {"porta-3000", true},
      {"", false},
      {std::string(41, 'x'), false},
      {"DB", false},
      {"ação", false},
      {"a_b", false},
      {"a.b", false},
      {"a b", false},
      {"a/b", false},
  };
  for (const auto& [nome, valid] : cases) {
    SCOPED_TRACE(nome);
    EXPECT_EQ(nome_de_recurso_valido(nome), valid);
  }
}

// 18446744073709551615 and 4294967295 are the largest values their fields hold, and 4294967296 is
// one too many for the pid. "1--3-4" does split into four pieces, but the second is empty;
// "1-+-3-4" has a sign without digits.
TEST(NomeDaSenha, ParsesFourDecimalPiecesAndRoundTrips) {
  const std::pair<const char*, std::optional<Senha>> cases[] = {
      {"977-12-3-42", Senha{977, 12, 3, 42}},
      {"+977-+12-+3-+42", Senha{977, 12, 3, 42}},
      {"18446744073709551615-0-4294967295-1", Senha{18446744073709551615ULL, 0, 4294967295U, 1}},
      {"1-2-3", std::nullopt},
      {"1-2-3-4-5", std::nullopt},
      {"1-2-3-4294967296", std::nullopt},
      {"1--3-4", std::nullopt},
      {"1-+-3-4", std::nullopt},
      {"1-2-3-4x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [stem, expected] : cases) {
    SCOPED_TRACE(stem);
    EXPECT_EQ(ler_nome_da_senha(stem), expected);
  }
  EXPECT_EQ(Senha(977, 12, 3, 42).nome(), "977-12-3-42");
}

// Time 4 comes first despite its larger other fields. Among the tickets of time 5, mission 1
// precedes mission 2, task 1 with pid 50 precedes task 2 with pid 3, and pid decides between 3 and
// 9.
TEST(NomeDaSenha, QueueOrderIsTimeThenMissionTaskAndPid) {
  std::vector<Senha> senhas = {{5, 2, 1, 1}, {5, 1, 2, 9}, {5, 1, 2, 3}, {4, 9, 9, 9}, {5, 1, 1, 50}};
  std::stable_sort(senhas.begin(), senhas.end());
  const std::vector<Senha> expected = {{4, 9, 9, 9}, {5, 1, 1, 50}, {5, 1, 2, 3}, {5, 1, 2, 9}, {5, 2, 1, 1}};
  EXPECT_EQ(senhas, expected);
}

// The refresh reads the step's text, with a floor of its own.
TEST(ConfigDaVez, ReadsStepGuardAndRefreshWithTheirDefaultsAndFloor) {
  struct Case {
    const char* passo;
    const char* guarda;
    long passo_ms;
    long guarda_ms;
    long renovacao_ms;
  };
  // "0" is raised to 1 for step and refresh but kept for the guard. "1e3" is not plain decimal and
  // 18446744073709551616 is one past 64 bits, so both give the default.
  const Case cases[] = {
      {nullptr, nullptr, 1000, 300000, 30000},
      {"0", "0", 1, 0, 1},
      {" 250 ", "+7", 250, 7, 250},
      {"-5", "1e3", 1000, 300000, 30000},
      {"", "x", 1000, 300000, 30000},
      {"18446744073709551616", "1", 1000, 1, 30000},
  };
  for (const auto& c : cases) {
    // A null pointer means the variable is unset, and std::string must not be built from one.
    SCOPED_TRACE(std::string(c.passo ? c.passo : "(unset)") + " / " + (c.guarda ? c.guarda : "(unset)"));
    test::EnvGuard env;
    env.set_or_unset("MORVIK_VEZ_PASSO_MS", c.passo);
    env.set_or_unset("MORVIK_VEZ_GUARDA_MS", c.guarda);
    // Sharing the step's text shows that the fallbacks are separate: "-5" gives 1000 for the step
    // and 30000 here.
    env.set_or_unset("MORVIK_VEZ_RENOVACAO_MS", c.passo);
    const auto config = config_da_vez();
    EXPECT_EQ(config.passo.count(), c.passo_ms);
    EXPECT_EQ(config.guarda.count(), c.guarda_ms);
    EXPECT_EQ(config.intervalo_aviso, milliseconds(60000));
    EXPECT_EQ(config.carencia, milliseconds(3000));
    EXPECT_EQ(config.renovacao.count(), c.renovacao_ms);
  }
}

TEST(Registros, AreCompactAndReadLeniently) {
  EXPECT_EQ(uso_para_texto({12, 3, 42, 977, "npm test"}),
            R"({"missao":12,"tarefa":3,"pid":42,"desde_ms":977,"comando":"npm test"})");
  EXPECT_EQ(pedido_para_texto({"a \"b\""}), R"({"comando":"a \"b\""})");

  test::TempDir dir;
  // Accepted are reordered keys, an unknown key, surrounding blanks and an array in field order.
  // Refused are a missing pid, a second value after the object, a repeated key, a negative number
  // for an unsigned field and invalid UTF-8. In the third case the tab and the bytes e2 80 ae,
  // U+202E, each become one space.
  const std::pair<std::string, std::optional<Uso>> cases[] = {
      {R"( {"comando":"x","desde_ms":1,"pid":2,"tarefa":3,"missao":4,"extra":[1,{}]} )", Uso{4, 3, 2, 1, "x"}},
      {R"([4,3,2,1,"x"])", Uso{4, 3, 2, 1, "x"}},
      {"{\"missao\":4,\"tarefa\":3,\"pid\":2,\"desde_ms\":1,\"comando\":\"a\\tb\xe2\x80\xae\"}",
       Uso{4, 3, 2, 1, "a b "}},
      {R"({"missao":4,"tarefa":3,"desde_ms":1,"comando":"x"})", std::nullopt},
      {R"({"missao":4,"tarefa":3,"pid":2,"desde_ms":1,"comando":"x"} {})", std::nullopt},
      {R"({"missao":4,"missao":4,"tarefa":3,"pid":2,"desde_ms":1,"comando":"x"})", std::nullopt},
      {R"({"missao":4,"tarefa":-3,"pid":2,"desde_ms":1,"comando":"x"})", std::nullopt},
      {"{\"missao\":4,\"tarefa\":3,\"pid\":2,\"desde_ms\":1,\"comando\":\"\xff\"}", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    test::write_file(dir / nome_do_uso("db"), text);
    EXPECT_EQ(ler_uso(teste::pasta(dir.path()), "db"), expected);
  }
  EXPECT_EQ(ler_uso(teste::pasta(dir.path()), "missing"), std::nullopt);
  // Neither a FIFO nor a link is read as a record, and neither blocks.
  ASSERT_EQ(mkfifo((dir / nome_do_uso("fifo")).c_str(), 0644), 0);
  EXPECT_EQ(ler_uso(teste::pasta(dir.path()), "fifo"), std::nullopt);
  // The target is a valid record, so the empty result below can only come from refusing the link.
  test::write_file(dir / "elsewhere.json", R"({"missao":4,"tarefa":3,"pid":2,"desde_ms":1,"comando":"x"})");
  std::filesystem::create_symlink(dir / "elsewhere.json", dir / nome_do_uso("link"));
  EXPECT_EQ(ler_uso(teste::pasta(dir.path()), "link"), std::nullopt);

  const Senha senha{1, 2, 3, 4};
  EXPECT_EQ(comando_da_senha(teste::pasta(dir.path()), senha), "");
  test::write_file(dir / nome_da_senha(senha, "json"), "{\"comando\":\"run\\ttests\\u202e\"}");
  EXPECT_EQ(comando_da_senha(teste::pasta(dir.path()), senha), "run tests ");
}

TEST(TestarTrava, TellsLiveHeldAndMissingFilesApart) {
  test::TempDir dir;
  const auto pasta = teste::pasta(dir.path());
  const std::string file = "db.trava";
  EXPECT_TRUE(std::holds_alternative<Inexistente>(testar_trava(pasta, file)));
  test::write_file(dir / file, "");
  // The Livre result is a temporary: its shared lock goes at the end of the statement and does not
  // hinder the owner below.
  EXPECT_TRUE(std::holds_alternative<Livre>(testar_trava(pasta, file)));

  // A lock belongs to its open file, so even this process's second opening
  // sees the first one's lock.
  auto owner = abrir_para_travar(pasta, file, false);
  ASSERT_TRUE(owner);
  ASSERT_FALSE(travar(owner->get(), true, false));
  EXPECT_TRUE(std::holds_alternative<Presa>(testar_trava(pasta, file)));
  ASSERT_FALSE(destravar(owner->get()));
  {
    // Kept in a block of its own so that the handle, and the shared lock with it, is dropped
    // before the owner tries again.
    auto livre = testar_trava(pasta, file);
    ASSERT_TRUE(std::holds_alternative<Livre>(livre));
    // While a reader holds its shared lock, an owner cannot lock without waiting.
    EXPECT_TRUE(travada_por_outro(travar(owner->get(), true, false)));
  }
  EXPECT_FALSE(travar(owner->get(), true, false));

  // A link in a lock's place, dangling or not, is never opened through.
  std::filesystem::create_symlink(dir / "elsewhere.trava", dir / "link.trava");
  EXPECT_TRUE(std::holds_alternative<Inexistente>(testar_trava(pasta, "link.trava")));
  // Asks for creation on a dangling link: following it would create elsewhere.trava, which the
  // last check rules out.
  const auto refused = abrir_para_travar(pasta, "link.trava", true);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().texto.find("link.trava"), std::string::npos) << refused.error().texto;
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere.trava"));
}

// Uses one file set first an hour ahead, then two minutes back.
TEST(IdadeDoArquivo, IsNoneForMissingAndZeroForFutureTimes) {
  test::TempDir dir;
  const auto pasta = teste::pasta(dir.path());
  EXPECT_EQ(idade_do_arquivo(pasta, "none"), std::nullopt);
  const auto file = dir / "f";
  test::write_file(file, "");
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  EXPECT_EQ(idade_do_arquivo(pasta, "f"), milliseconds(0));
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
  const auto idade = idade_do_arquivo(pasta, "f");
  ASSERT_TRUE(idade);
  // Only a lower bound, since time passes between setting the timestamp and reading the age.
  EXPECT_GE(*idade, std::chrono::minutes(2));
}

}  // namespace
}  // namespace morvik::coordenacao
