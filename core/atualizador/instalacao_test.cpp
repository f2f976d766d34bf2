/*
 * Runs whole installations against a local server and a real folder: one that succeeds, and a
 * table of failures after each of which the old pair must still be there. A last test tries the
 * start check on shell scripts put in the executable's place. The fixture holds the folder, key
 * and server, and builds a fresh package and configuration on request, which a test then alters.
 * Error texts are compared in English.
 */
#include "core/atualizador/instalacao.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "core/base/idioma.hpp"
#include "tests/support/http_server.hpp"
#include "tests/support/minisign_key.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::atualizador {
namespace {

unsigned mode_of(const std::filesystem::path& file) {
  struct stat st {};
  stat(file.c_str(), &st);
  // Drops the file type bits: a regular file's 0100755 becomes 0755.
  return st.st_mode & 07777;
}

// A folder holding an installed pair, a server offering a new one, and a key
// that signs it.
struct Instalacao : ::testing::Test {
  // Must be declared before `par`, whose initialiser uses it, as members are initialised in
  // declaration order.
  test::TempDir dir;
  test::MinisignKey key;
  ParInstalado par{dir / "morvik", dir / "libmorvik-desktop.so"};
  std::string new_executable = "#!/bin/sh\necho new\n";
  // The length is given because the embedded zero would end a plain C string: 1 + 15 + 1 + 11 = 28
  // bytes. It lets the test show that contents are carried by size, not up to the first zero.
  std::string new_library = std::string(
      "\x7f"
      "ELF new library\0with a zero",
      28);
  test::TableHttpServer server;

  Instalacao() {
    set_global_language(true);
    test::write_file(par.executavel, "#!/bin/sh\necho old\n");
    test::write_file(par.biblioteca, "old library");
    // The two modes differ, so giving both new files one fixed mode would be noticed.
    chmod(par.executavel.c_str(), 0755);
    chmod(par.biblioteca.c_str(), 0640);
    server.serve("/morvik", new_executable);
    server.serve("/lib.so", new_library);
  }

  // Signs the current contents under the comments the installer expects for these file names.
  // Another `versao` gives a package that is validly signed, but for a different release.
  PacoteLinux pacote(const std::string& versao = "0.3.0") {
    return {{server.url("/morvik"), key.sign(new_executable, "morvik " + versao + " morvik")},
            {server.url("/lib.so"), key.sign(new_library, "morvik " + versao + " libmorvik-desktop.so")}};
  }

  ConfigDeInstalacao config() {
    // `verificar_inicio` stays empty, so no start check runs unless a test sets one.
    ConfigDeInstalacao c;
    c.chave_publica = key.public_key_setting();
    c.par = par;
    return c;
  }

  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) out.push_back(entry.path().filename());
    // Listing order is not specified; sorting makes the comparison with a fixed list stable.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Instalacao, ReplacesBothFilesKeepingTheirModesAndLeavesNothingElse) {
  auto cfg = config();
  std::vector<std::string> checked;
  // Reads the files at the moment of the check. `checked` stays empty if the check is never
  // called, so comparing it at the end proves both that it ran and that the two new files were
  // already in place.
  cfg.verificar_inicio = [&](const ParInstalado& p) -> Resultado<void> {
    checked = {test::read_file(p.executavel), test::read_file(p.biblioteca)};
    return {};
  };
  const auto installed = instalar_pacote(cfg, pacote(), "0.3.0");
  ASSERT_TRUE(installed) << installed.error().texto;
  EXPECT_EQ(test::read_file(par.executavel), new_executable);
  EXPECT_EQ(test::read_file(par.biblioteca), new_library);
  EXPECT_EQ(mode_of(par.executavel), 0755u);
  EXPECT_EQ(mode_of(par.biblioteca), 0640u);
  // Any temporary or backup file left behind would show up in this list.
  EXPECT_EQ(names(), (std::vector<std::string>{"libmorvik-desktop.so", "morvik"}));
  EXPECT_EQ(checked, (std::vector<std::string>{new_executable, new_library})) << "the check ran the new pair in place";
}

TEST_F(Instalacao, AnyFailureLeavesTheOldPairUntouched) {
  const test::MinisignKey other;
  // `spoil` changes one thing in an otherwise good installation, and `error_part` has to occur in
  // the resulting message. In the case of the announced length, a cap of 20 lets the 19-byte
  // executable through and refuses the 28-byte library, so the failure comes with one file already
  // verified.
  const struct {
    const char* name;
    std::function<void(Instalacao&, PacoteLinux&, ConfigDeInstalacao&)> spoil;
    const char* error_part;
  } cases[] = {
      {"a changed byte in the library",
       [](Instalacao& t, PacoteLinux&, ConfigDeInstalacao&) {
         // The length stays the same and the signature was made over the real library, so only the
         // hash can tell the difference.
         t.server.serve("/lib.so", std::string(t.new_library).replace(0, 1, "\x7e"));
       },
       "libmorvik-desktop.so: signature does not match the file"},
      {"another key",
       [&other](Instalacao& t, PacoteLinux& p, ConfigDeInstalacao&) {
         // The comment is the right one, so the key is the only thing wrong.
         p.executavel.assinatura = other.sign(t.new_executable, "morvik 0.3.0 morvik");
       },
       "morvik: signature made with another key"},
      {"a legacy signature",
       [](Instalacao& t, PacoteLinux& p, ConfigDeInstalacao&) {
         p.biblioteca.assinatura = t.key.sign(t.new_library, "morvik 0.3.0 libmorvik-desktop.so", true);
       },
       "legacy signature without prehash refused"},
      {"an older build signed for its own version",
       [](Instalacao& t, PacoteLinux& p, ConfigDeInstalacao&) { p = t.pacote("0.2.4"); },
       "trusted comment does not match: morvik 0.2.4 morvik"},
      {"the second rename failing",
       [](Instalacao&, PacoteLinux&, ConfigDeInstalacao& c) {
         // Shared, so that copies of the callable count together. The first rename really happens
         // and the second fails, so the old pair has to be brought back from a half-done
         // replacement.
         auto calls = std::make_shared<int>(0);
         c.renomear = [calls](const char* from, const char* to) {
           if (++*calls == 2) {
             // The expected text comes from this value; EXDEV is 18 on Linux.
             errno = EXDEV;
             return -1;
           }
           return ::rename(from, to);
         };
       },
       "Invalid cross-device link (os error 18)"},
      {"an announced length over the cap",
       [](Instalacao&, PacoteLinux&, ConfigDeInstalacao& c) { c.tamanho_maximo = 20; },
       "file larger than the 20 byte limit"},
      {"a body over the cap without a length",
       [](Instalacao& t, PacoteLinux&, ConfigDeInstalacao& c) {
         c.tamanho_maximo = 20;
         // Without headers no length is announced, so the 21 bytes, one over the cap, can only be
         // caught by counting them as they arrive.
         t.server.replies["/morvik"].headers.clear();
         t.server.replies["/morvik"].body = std::string(21, 'x');
       },
       "file larger than the 20 byte limit"},
      {"a stalled body",
       [](Instalacao& t, PacoteLinux&, ConfigDeInstalacao& c) {
         c.parada_maxima = std::chrono::seconds(1);
         auto& reply = t.server.replies["/lib.so"];
         // The 3 s pause exceeds the 1 s allowed without data. It affects the library only, which
         // is fetched after the executable has arrived.
         reply.pause_before_body = std::chrono::milliseconds(3000);
       },
       "timed out"},
      {"the new pair does not start",
       [](Instalacao&, PacoteLinux&, ConfigDeInstalacao& c) {
         // The check runs with the new pair already in place, so this case passes only if the old
         // files are put back.
         c.verificar_inicio = [](const ParInstalado&) -> Resultado<void> {
           return falha("does not start: no library");
         };
       },
       "does not start: no library"},
      {"an empty key setting", [](Instalacao&, PacoteLinux&, ConfigDeInstalacao& c) { c.chave_publica.clear(); },
       "invalid update public key"},
      {"a missing file", [](Instalacao& t, PacoteLinux&, ConfigDeInstalacao&) { t.server.replies.erase("/morvik"); },
       "HTTP 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have changed or erased a reply, so both are served again.
    server.serve("/morvik", new_executable);
    server.serve("/lib.so", new_library);
    auto p = pacote();
    auto cfg = config();
    // Comes after pacote(), so the signatures were made over the good contents and a spoiled reply
    // no longer matches them.
    c.spoil(*this, p, cfg);
    const auto installed = instalar_pacote(cfg, p, "0.3.0");
    ASSERT_FALSE(installed);
    // Only a part is looked for, because the full message may begin with the file's name or with
    // its address, whose port is not fixed.
    EXPECT_NE(installed.error().texto.find(c.error_part), std::string::npos) << installed.error().texto;
    EXPECT_EQ(test::read_file(par.executavel), "#!/bin/sh\necho old\n");
    EXPECT_EQ(test::read_file(par.biblioteca), "old library");
    EXPECT_EQ(mode_of(par.biblioteca), 0640u);
    EXPECT_EQ(names(), (std::vector<std::string>{"libmorvik-desktop.so", "morvik"}));
  }
}

TEST(VerificarNovoPar, TheNewExecutableMustLoadItsLibraryAndEndWithZero) {
  set_global_language(true);
  test::TempDir dir;
  const ParInstalado par{dir / "morvik", dir / "libmorvik-desktop.so"};
  // The first script exits with 9 unless its only argument is the expected flag, so success also
  // proves the command line. The second writes to its error output, and that text is reported in
  // place of code 101; the third writes nothing, so code 3 is named.
  const struct {
    const char* name;
    const char* body;
    Resultado<void> expected;
  } cases[] = {
      {"a build that starts", "[ \"$*\" = --zd-verificar ] || exit 9", {}},
      {"a library that does not load", "echo 'couldn’t start Morvik: invalid ELF header' >&2; exit 101",
       falha("the new version does not start: couldn’t start Morvik: invalid ELF header")},
      {"a silent failure", "exit 3", falha("the new version does not start: exit code 3")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_script(par.executavel, c.body);
    EXPECT_EQ(verificar_novo_par(par), c.expected);
  }
  // With no executable there is nothing to run, which must count as a failure too; the reason's
  // wording is left open.
  std::filesystem::remove(par.executavel);
  EXPECT_FALSE(verificar_novo_par(par));
}

}  // namespace
}  // namespace morvik::atualizador
