#include "core/base/pasta_guardada.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/support/language.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tree_snapshot.hpp"

namespace morvik {
namespace {

namespace fs = std::filesystem;

// A project beside a folder standing for the user's home, which nothing done
// under the project may change.
class GuardedFolderTest : public ::testing::Test {
 protected:
  GuardedFolderTest() {
    test::fill_home_like(home());
    fs::create_directories(project() / ".morvik");
    before_ = test::tree_snapshot(home());
  }
  ~GuardedFolderTest() override { EXPECT_EQ(test::tree_snapshot(home()), before_); }

  fs::path home() const { return dir_ / "home"; }
  fs::path project() const { return dir_ / "projeto"; }
  PastaGuardada folder() const {
    auto opened = PastaGuardada::abrir(project());
    EXPECT_TRUE(opened) << opened.error().texto;
    return *opened;
  }

  test::LanguageGuard english_{true};
  test::TempDir dir_;
  std::map<std::string, std::string> before_;
};

template <typename T>
Resultado<void> outcome(const Resultado<T>& done) {
  if (!done) return std::unexpected(done.error());
  return {};
}

struct LinkCase {
  const char* name;
  const char* link;     // made under the project, pointing at the home folder
  const char* target;   // what the link points at, relative to the home folder
  const char* refused;  // the link the error must name, relative to the project
};

TEST_F(GuardedFolderTest, EveryOperationRefusesALinkOnTheWayAndNamesIt) {
  const LinkCase links[] = {
      {"a folder link in the middle", ".morvik/worktrees", ".", ".morvik/worktrees"},
      {"a folder link as the last name", ".morvik/worktrees/1", "documentos", ".morvik/worktrees/1"},
      {"the project's own folder", ".morvik/anexos", "fotos", ".morvik/anexos"},
  };
  using Operation = std::function<Resultado<void>(const PastaGuardada&, const fs::path&)>;
  const std::pair<const char*, Operation> operations[] = {
      {"read", [](auto& f, auto& p) { return outcome(f.ler(p / "notas.txt")); }},
      {"write", [](auto& f, auto& p) { return f.gravar(p / "notas.txt", "x"); }},
      {"create folders", [](auto& f, auto& p) { return f.criar_pastas(p / "nova" / "pasta"); }},
      {"list", [](auto& f, auto& p) { return outcome(f.listar(p)); }},
      {"remove", [](auto& f, auto& p) { return outcome(f.remover(p / "notas.txt")); }},
      {"remove all", [](auto& f, auto& p) { return outcome(f.remover_tudo(p / "x")); }},
      {"open a lock", [](auto& f, auto& p) { return outcome(f.abrir_arquivo(p / "r.trava", O_RDWR | O_CREAT)); }},
      {"check for a program", [](auto& f, auto& p) { return outcome(f.conferir(p / "x")); }},
      {"open beneath", [](auto& f, auto& p) { return outcome(f.subpasta(p, true)); }},
  };
  for (const auto& link : links) {
    const auto at = project() / link.link;
    fs::create_directories(at.parent_path());
    fs::create_directory_symlink(home() / link.target, at);
    for (const auto& [what, operation] : operations) {
      SCOPED_TRACE(std::string(link.name) + ", " + what);
      const auto inside = fs::path(link.link);
      const auto done = operation(folder(), inside);
      ASSERT_FALSE(done);
      EXPECT_EQ(done.error().texto, "refused: " + (project() / link.refused).string() + " is a symbolic link");
      // Absolute paths beneath the root take the same walk.
      EXPECT_FALSE(operation(folder(), project() / inside));
    }
    fs::remove(at);
  }
}

TEST_F(GuardedFolderTest, ReadsOnlyRegularFilesAndOnlyUpToTheLimit) {
  test::write_file(project() / ".morvik" / "projeto.json", "{\"a\":1}");
  ASSERT_EQ(mkfifo((project() / ".morvik" / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", project() / ".morvik" / "zero");
  test::write_file(project() / "grande", std::string(2048, 'x'));

  const auto f = folder();
  EXPECT_EQ(f.ler(".morvik/projeto.json").value(), "{\"a\":1}");
  EXPECT_EQ(f.ler(".morvik/ausente").value(), std::nullopt);
  EXPECT_EQ(f.ler("nada/ausente").value(), std::nullopt);
  // A FIFO with no writer would block a plain read for good.
  EXPECT_EQ(f.ler(".morvik/fifo").error().texto, (project() / ".morvik/fifo").string() + " is not a regular file");
  EXPECT_EQ(f.ler(".morvik/zero").error().texto,
            "refused: " + (project() / ".morvik/zero").string() + " is a symbolic link");
  EXPECT_EQ(f.ler("grande", 1024).error().texto, (project() / "grande").string() + " is larger than 1024 bytes");
  EXPECT_EQ(f.ler("grande", 2048).value()->size(), 2048u);
  EXPECT_FALSE(f.ler(".morvik"));
  // A FIFO opened to write would wait for a reader.
  EXPECT_FALSE(f.abrir_arquivo(".morvik/fifo", O_WRONLY));
}

TEST_F(GuardedFolderTest, RefusesNamesOutsideTheRoot) {
  const auto f = folder();
  for (const fs::path& outside : {fs::path("../home/.ssh/config"), home() / ".ssh" / "config",
                                  project() / ".." / "home" / "notas", fs::path("a/../../home")}) {
    SCOPED_TRACE(outside.string());
    const auto read = f.ler(outside);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().texto.find("is outside"), std::string::npos) << read.error().texto;
    EXPECT_FALSE(f.remover_tudo(outside));
    EXPECT_FALSE(f.gravar(outside, "x"));
  }
}

TEST_F(GuardedFolderTest, RemovingATreeRemovesItsLinksAsLinksAndKeepsTheirTargets) {
  const auto tree = project() / ".morvik" / "worktrees" / "1" / "tarefa";
  test::write_file(tree / "node_modules" / "pacote" / "index.js", "js");
  fs::create_directories(tree / "node_modules" / ".bin");
  fs::create_directory_symlink(home(), tree / "node_modules" / ".bin" / "casa");
  fs::create_symlink(home() / ".ssh" / "id_ed25519", tree / "chave");
  fs::create_symlink(home() / "sumiu", tree / "quebrado");

  const auto f = folder();
  EXPECT_EQ(f.remover_tudo(".morvik/worktrees/1").value(), true);
  EXPECT_FALSE(fs::exists(fs::symlink_status(project() / ".morvik" / "worktrees" / "1")));
  EXPECT_TRUE(fs::is_directory(project() / ".morvik" / "worktrees"));
  EXPECT_EQ(f.remover_tudo(".morvik/worktrees/1").value(), false);
  EXPECT_FALSE(f.remover_tudo(""));
}

TEST_F(GuardedFolderTest, WritesReplaceTheNameNeverWhatALinkThereNames) {
  const auto f = folder();
  fs::create_symlink(home() / "projeto.json", project() / ".morvik" / "projeto.json");
  ASSERT_TRUE(f.gravar(".morvik/projeto.json", "{}"));
  EXPECT_FALSE(fs::is_symlink(project() / ".morvik" / "projeto.json"));
  EXPECT_EQ(test::read_file(project() / ".morvik" / "projeto.json"), "{}");

  // Creating a lock where a dangling link stands would create its target.
  fs::create_symlink(home() / "criado-pelo-link", project() / ".morvik" / "r.trava");
  EXPECT_FALSE(f.abrir_arquivo(".morvik/r.trava", O_RDWR | O_CREAT));
  EXPECT_FALSE(fs::exists(home() / "criado-pelo-link"));

  ASSERT_TRUE(f.criar_pastas(".morvik/missoes/7/notas"));
  EXPECT_EQ(f.gravar_se_mudou(".morvik/missoes/7/notas/1.txt", "linha", 0600).value(), true);
  EXPECT_EQ(f.gravar_se_mudou(".morvik/missoes/7/notas/1.txt", "linha", 0600).value(), false);
  struct stat info {};
  ASSERT_EQ(stat((project() / ".morvik/missoes/7/notas/1.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(f.listar(".morvik/missoes/7/notas").value()->size(), 1u);  // no temporary left
  EXPECT_FALSE(f.gravar("sem-pasta/arquivo", "x"));
}

TEST_F(GuardedFolderTest, CopiesReplaceTheNameAndTakeOnlyARegularFile) {
  const auto f = folder();
  test::write_file(dir_ / "fonte" / "a.txt", "anexo");
  const auto source = PastaGuardada::abrir(dir_ / "fonte").value();
  ASSERT_TRUE(f.criar_pastas(".morvik/anexos/7/1"));
  fs::create_symlink(home() / "documentos" / "notas.txt", project() / ".morvik/anexos/7/1/a.txt");
  ASSERT_TRUE(source.copiar("a.txt", f, ".morvik/anexos/7/1/a.txt"));
  EXPECT_FALSE(fs::is_symlink(project() / ".morvik/anexos/7/1/a.txt"));
  EXPECT_EQ(test::read_file(project() / ".morvik/anexos/7/1/a.txt"), "anexo");
  fs::create_symlink(home() / ".ssh" / "id_ed25519", dir_ / "fonte" / "chave");
  EXPECT_FALSE(source.copiar("chave", f, ".morvik/anexos/7/1/chave"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(project() / ".morvik/anexos/7/1/chave")));
}

TEST_F(GuardedFolderTest, TakesNamesBuiltFromTheRootAsTheUserNamedIt) {
  // The user's own link to the project is theirs to follow.
  fs::create_directory_symlink(project(), dir_ / "atalho");
  const auto f = PastaGuardada::abrir(dir_ / "atalho").value();
  EXPECT_EQ(f.raiz(), project());
  test::write_file(project() / ".morvik" / "projeto.json", "{}");
  EXPECT_EQ(f.ler(dir_ / "atalho" / ".morvik" / "projeto.json").value(), "{}");
  EXPECT_EQ(f.ler(project() / ".morvik" / "projeto.json").value(), "{}");
}

TEST_F(GuardedFolderTest, ListsLinksAsLinksAndRenamesWithinTheRoot) {
  const auto f = folder();
  test::write_file(project() / ".morvik" / "recursos" / "b.fila" / "1.nova", "");
  fs::create_directory_symlink(home(), project() / ".morvik" / "recursos" / "a.fila");
  const auto listed = f.listar(".morvik/recursos").value();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].nome, "a.fila");
  EXPECT_EQ((*listed)[0].tipo, TipoDeEntrada::link);
  EXPECT_EQ((*listed)[1].tipo, TipoDeEntrada::pasta);
  EXPECT_EQ(f.listar(".morvik/nada").value(), std::nullopt);

  ASSERT_TRUE(f.renomear(".morvik/recursos/b.fila/1.nova", ".morvik/recursos/b.fila/1.senha"));
  test::write_file(project() / ".morvik" / "recursos" / "b.fila" / "2.senha", "");
  EXPECT_FALSE(f.renomear(".morvik/recursos/b.fila/1.senha", ".morvik/recursos/b.fila/2.senha", false));
  EXPECT_FALSE(f.renomear(".morvik/recursos/a.fila/notas.txt", ".morvik/recursos/b.fila/x"));

  const auto beneath = f.subpasta(".morvik/recursos/b.fila");
  ASSERT_TRUE(beneath);
  EXPECT_EQ(beneath->raiz(), project() / ".morvik" / "recursos" / "b.fila");
  EXPECT_EQ(beneath->entrada("1.senha").value()->tipo, TipoDeEntrada::arquivo);
  // Listing the root again lists it whole: the root's descriptor keeps no
  // position from the first listing.
  for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(beneath->listar("").value()->size(), 2u) << pass;
  EXPECT_EQ(f.conferir(".morvik/worktrees/9/tarefa").value(), project() / ".morvik/worktrees/9/tarefa");
}

}  // namespace
}  // namespace morvik
