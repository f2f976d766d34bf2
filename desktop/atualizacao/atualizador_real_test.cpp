/*
 * Runs the real updater against a local HTTP server and a temporary install folder. The fixture
 * serves a signed pair of files and a manifest, and each test changes one part of that: the
 * manifest, the new executable or the signing key. Where an install could end in execv, the test
 * forks and the child reports through its exit code, while the parent inspects the folder
 * afterwards. The last test goes through `ServicoAtualizacao`, so it also covers the status
 * changes and the text given to the user.
 */
#include "desktop/atualizacao/atualizador_real.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/base/idioma.hpp"
#include "tests/support/http_server.hpp"
#include "tests/support/minisign_key.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::atualizacao {
namespace {

// A folder with an installed pair, an endpoint offering a signed release of
// both files, and the updater over them.
struct Real : ::testing::Test {
  test::TempDir dir;
  test::MinisignKey key;
  atualizador::ParInstalado par{dir / "morvik", dir / "libmorvik-desktop.so"};
  std::string marker = (dir / "marker").string();
  // The new program writes its $0 and then each argument on a line of its own, so the marker file
  // proves both that it ran and what it was given.
  std::string new_executable = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > " + marker + "\n";
  std::string new_library = "new library";
  test::TableHttpServer server;

  Real() {
    set_global_language(true);
    test::write_file(par.executavel, "#!/bin/sh\nexit 0\n");
    test::write_file(par.biblioteca, "old library");
    chmod(par.executavel.c_str(), 0755);
    chmod(par.biblioteca.c_str(), 0644);
    server.serve("/morvik", new_executable);
    server.serve("/lib.so", new_library);
  }

  // `notes_json` is parsed as JSON, so a text needs its own quotes, while the default gives a
  // null. The files are signed as they stand at the time of the call, so a test that changes
  // `new_executable` must do so first.
  void publish(const std::string& versao, const std::string& notes_json = "null",
               const test::MinisignKey* signer = nullptr) {
    // The config keeps the public key of `key` whatever signer is passed, so another signer yields
    // signatures that do not match it.
    const auto& by = signer ? *signer : key;
    const nlohmann::json manifest = {
        {"versao", versao},
        {"notas", nlohmann::json::parse(notes_json)},
        {"linux-x86_64",
         {{"executavel",
           {{"url", server.url("/morvik")}, {"assinatura", by.sign(new_executable, "morvik " + versao + " morvik")}}},
          {"biblioteca",
           {{"url", server.url("/lib.so")},
            {"assinatura", by.sign(new_library, "morvik " + versao + " libmorvik-desktop.so")}}}}},
    };
    server.serve("/latest.json", manifest.dump());
  }

  ConfigAtualizadorReal config() {
    ConfigAtualizadorReal c;
    c.endpoint = server.url("/latest.json");
    c.mais_nova = [](const std::string& versao) -> Resultado<bool> {
      if (versao == "lixo") return falha("versão inválida: lixo");
      // Plain text comparison is enough for the versions used here: "0.3.0" beats "0.2.5" at the
      // second number, and "0.2.5" itself is not newer.
      return versao > std::string("0.2.5");
    };
    c.instalacao.chave_publica = key.public_key_setting();
    c.instalacao.par = par;
    c.instalacao.verificar_inicio = &atualizador::verificar_novo_par;
    // The double space inside the last argument would be lost if the restart went through a shell
    // that splits words.
    c.argumentos = {par.executavel.string(), "--na-bandeja", "dois  espaços"};
    return c;
  }
};

TEST_F(Real, OffersOnlyANewerReadableVersionWithinTheLimit) {
  const struct {
    const char* name;
    std::function<void(Real&, ConfigAtualizadorReal&)> serve;
    Resultado<std::optional<Oferta>> expected;
  } cases[] = {
      {"the running version", [](Real& t, ConfigAtualizadorReal&) { t.publish("0.2.5", R"("x")"); }, std::nullopt},
      {"blank notes", [](Real& t, ConfigAtualizadorReal&) { t.publish("0.3.0", R"(" \n\t")"); },
       Oferta{"0.3.0", std::nullopt}},
      {"notes kept whole", [](Real& t, ConfigAtualizadorReal&) { t.publish("0.3.0", R"("  novidades")"); },
       Oferta{"0.3.0", "  novidades"}},
      {"an unreadable version", [](Real& t, ConfigAtualizadorReal&) { t.publish("lixo"); },
       falha("versão inválida: lixo")},
      {"not a manifest", [](Real& t, ConfigAtualizadorReal&) { t.server.serve("/latest.json", R"({"versao":1})"); },
       falha("invalid type: integer `1`, expected a string at line 1 column 11")},
      {"a stalled answer",
       [](Real& t, ConfigAtualizadorReal& c) {
         t.publish("0.3.0");
         // The body is held back for 3000 ms against a limit of 1000 ms, so the check has to give
         // up before the answer is complete.
         t.server.replies["/latest.json"].pause_before_body = std::chrono::milliseconds(3000);
         c.limite_checagem = std::chrono::milliseconds(1000);
       },
       falha("timed out")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh config, so the limit shortened by one case does not carry over to
    // another.
    auto cfg = config();
    c.serve(*this, cfg);
    AtualizadorReal real(cfg);
    const auto found = real.verificar();
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << (found ? "" : found.error().texto);
    if (found) {
      ASSERT_EQ(found->has_value(), c.expected->has_value());
      if (*found) {
        EXPECT_EQ((*found)->versao, (*c.expected)->versao);
        EXPECT_EQ((*found)->notas, (*c.expected)->notas);
      }
    } else {
      EXPECT_EQ(found.error().texto, c.expected.error().texto);
    }
  }
}

TEST_F(Real, InstallingReplacesThePairAndRunsTheNewProgramWithTheOriginalArguments) {
  publish("0.3.0");
  // The restart replaces the process, so it happens in a child.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto cfg = config();
    bool prepared = false;
    cfg.preparar_saida = [&] { prepared = true; };
    cfg.liberar_instancia = [&] {
      // Exit code 3 reports that the instance was let go before the exit was prepared.
      if (!prepared) _exit(3);
    };
    AtualizadorReal real(cfg);
    if (!real.verificar()) _exit(4);
    // Without this step the release stays merely found, and the install would stop at once for
    // lack of a pending one.
    real.tomar_pendente();
    (void)real.baixar_e_instalar();
    // Reached only when the install or execv failed, since a successful execv never returns here.
    _exit(5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // The child's own code exits with 3, 4 or 5, so 0 comes from the new script having run to its
  // end.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::read_file(marker), par.executavel.string() + "\n--na-bandeja\ndois  espaços\n");
  EXPECT_EQ(test::read_file(par.executavel), new_executable);
  EXPECT_EQ(test::read_file(par.biblioteca), new_library);
  struct stat exe {};
  struct stat lib {};
  stat(par.executavel.c_str(), &exe);
  stat(par.biblioteca.c_str(), &lib);
  // The mask drops the file type bits and leaves the permissions, which must match those set on
  // the old pair.
  EXPECT_EQ(exe.st_mode & 07777, 0755u);
  EXPECT_EQ(lib.st_mode & 07777, 0644u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  // Directory iteration has no fixed order, so the names are sorted before the comparison, which
  // also shows that no temporary file was left behind.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"libmorvik-desktop.so", "marker", "morvik"}));
}

// The new executable runs before anything ends: one that cannot load its
// library leaves this program with its terminals and its guard, and the old
// pair installed. The attempt runs in a child, where a restart into the
// broken build would show as its exit code.
TEST_F(Real, ANewBuildThatDoesNotStartLeavesTheRunningOneAsItWas) {
  new_executable = "#!/bin/sh\necho 'libmorvik-desktop.so: invalid ELF header' >&2\nexit 101\n";
  // The constructor served the earlier contents, so the changed executable has to be served again,
  // and `publish` then signs the same bytes.
  server.serve("/morvik", new_executable);
  publish("0.3.0");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto cfg = config();
    bool ended = false;
    cfg.preparar_saida = [&] { ended = true; };
    cfg.liberar_instancia = [&] { ended = true; };
    AtualizadorReal real(cfg);
    if (!real.verificar()) _exit(4);
    real.tomar_pendente();
    const auto installed = real.baixar_e_instalar();
    if (installed) _exit(5);
    if (installed.error().texto != "the new version does not start: libmorvik-desktop.so: invalid ELF header") {
      _exit(6);
    }
    // 7 means that one of the two callbacks ran although the new build could not start; 0 means
    // that the failure came back with neither called.
    _exit(ended ? 7 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::read_file(par.executavel), "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(test::read_file(par.biblioteca), "old library");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"libmorvik-desktop.so", "morvik"}));
}

TEST_F(Real, AReleaseSignedByAnotherKeyFailsTheInstallBeforeAnyCleanUp) {
  const test::MinisignKey other;
  publish("9.9.9", "null", &other);
  bool prepared = false;
  auto cfg = config();
  cfg.preparar_saida = [&] { prepared = true; };
  ServicoAtualizacao servico(std::make_unique<AtualizadorReal>(cfg));
  // The check still makes the offer, because the signatures are not verified until the install.
  ASSERT_TRUE(checar_atualizacao(servico));
  std::vector<SituacaoAtualizacao> announced;
  EXPECT_EQ(instalar_atualizacao(servico, [&](const StatusAtualizacao& s) { announced.push_back(s.situacao); }),
            falha(kFalhaInstalar));
  // The order matters: the download is announced first, then the failure.
  EXPECT_EQ(announced, (std::vector{SituacaoAtualizacao::baixando, SituacaoAtualizacao::falhou}));
  EXPECT_FALSE(prepared);
  EXPECT_EQ(test::read_file(par.executavel), "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(test::read_file(par.biblioteca), "old library");
  // No marker means that the downloaded program was never run with this release.
  EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace morvik::atualizacao
