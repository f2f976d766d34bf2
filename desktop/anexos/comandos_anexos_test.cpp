// The mission request's attachment commands through the command frame, over a
// real project folder and git repository.
#include "desktop/anexos/comandos_anexos.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "desktop/anexos/test_comandos_anexos.hpp"

namespace morvik::anexos {
namespace {

namespace fs = std::filesystem;
using morvik::test::read_file;
using morvik::test::write_file;
using nlohmann::json;

// Each helper sends a command as JSON, as the page would, and returns the reply text, which starts
// with "ok " or "erro ". The layout's single pane only fills the workspace; drafts are addressed
// by project id.
struct DraftAttachments : test::AttachmentCommands {
  DraftAttachments() : AttachmentCommands(store::Node{store::Pane{"p1", std::nullopt}}) {}
  fs::path draft() const { return project / ".morvik/anexos/rascunho"; }
  std::string attach(const std::vector<std::string>& caminhos, std::int64_t id = test::kProject) {
    return call("missao_anexar", {{"projetoId", id}, {"caminhos", caminhos}});
  }
  // The content is placed in the test window system, so the command reads it by its usual route
  // instead of receiving it as an argument.
  std::string from_clipboard(ClipboardContent content, std::int64_t id = test::kProject) {
    frame.windows.clipboard = std::move(content);
    return call("missao_anexar_da_area_de_transferencia", {{"projetoId", id}});
  }
};

TEST_F(DraftAttachments, CopiesIntoTheDraftsFolderInOrderAndIgnoresTheProgramsFolders) {
  write_file(outside / "notas da reunião.txt", "ata");
  write_file(outside / "tela.png", "png");
  const auto reply = attach({(outside / "notas da reunião.txt").string(), (outside / "tela.png").string()});
  const auto list = answer(reply);
  ASSERT_EQ(list.size(), 2u) << reply;

  // Fields in the record's order; a draft can always be undone, images too.
  std::size_t at = 0;
  // The order is checked in the raw reply because the parsed JSON object sorts its keys. Each key
  // has to start further on than the one before.
  for (const char* key : {"caminho", "nome", "bytes", "imagem", "referencia", "apagavel"}) {
    const auto found = reply.find(fmt::format("\"{}\":", key));
    EXPECT_GT(found, at) << key;
    at = found;
  }
  // Only the ending is compared, since a prefix precedes the cleaned name. Spaces turn into
  // dashes, and so does the "ã" of "reunião", whose two UTF-8 bytes give a single dash: "reuni-o".
  for (const auto& [i, nome, bytes, imagem] :
       {std::tuple{0, "-notas-da-reuni-o.txt", 3, false}, std::tuple{1, "-tela.png", 3, true}}) {
    SCOPED_TRACE(nome);
    const auto& anexo = list[i];
    const fs::path caminho = anexo["caminho"].get<std::string>();
    EXPECT_EQ(caminho.parent_path(), draft());
    EXPECT_TRUE(anexo["nome"].get<std::string>().ends_with(nome));
    EXPECT_EQ(caminho.filename(), anexo["nome"].get<std::string>());
    EXPECT_EQ(anexo["bytes"], bytes);
    EXPECT_EQ(anexo["imagem"], imagem);
    // The reference is the whole path followed by one space.
    EXPECT_EQ(anexo["referencia"], caminho.string() + " ");
    EXPECT_EQ(anexo["apagavel"], true);
  }
  EXPECT_EQ(read_file(list[0]["caminho"].get<std::string>()), "ata");
  const auto ignored = read_file(project / ".gitignore");
  for (const char* line :
       {".morvik/worktrees/", ".morvik/missoes/", ".morvik/anexos/", ".morvik/browser/", ".morvik/recursos/"}) {
    EXPECT_NE(ignored.find(line), std::string::npos) << line;
  }
}

// The first source is valid and the second is missing, so "a.txt" has already been copied when the
// failure comes. `is_empty` throws for a missing path, so the last check also shows that the
// folder itself stays behind.
TEST_F(DraftAttachments, AFailedFileUndoesTheCopiesBeforeIt) {
  write_file(outside / "a.txt", "a");
  const auto missing = (outside / "sumido.txt").string();
  EXPECT_EQ(attach({(outside / "a.txt").string(), missing}),
            "erro não foi possível ler " + missing + ": No such file or directory");
  EXPECT_TRUE(fs::is_empty(draft()));
}

// The link is committed while its destination does not exist yet, as git stores the link itself.
// The destination is created afterwards, so a copy that followed the link would succeed and leave
// a file in "alvo". Files and pictures have to meet the same refusal.
TEST_F(DraftAttachments, ADraftsFolderCommittedAsALinkIsRefusedAndNothingIsWrittenThroughIt) {
  fs::create_directories(project / ".morvik/anexos");
  fs::create_symlink(outside.path() / "alvo", draft());
  project.commit({{"README.md", "x\n"}}, "rascunho como link");
  fs::create_directories(outside / "alvo");
  write_file(outside / "a.txt", "a");
  const auto refusal = "erro a pasta de anexos passa por um link simbólico: " + draft().string();
  EXPECT_EQ(attach({(outside / "a.txt").string()}), refusal);
  EXPECT_EQ(from_clipboard(clipboard::Image{"\x89PNG"}), refusal);
  EXPECT_TRUE(fs::is_empty(outside / "alvo"));
}

// Id 99 belongs to no open project; the fixture's is 7. The project look-up fails before the
// ignore rules and the folder are touched, hence no `.morvik` at the end.
TEST_F(DraftAttachments, AProjectNotOpenIsRefusedInTheUILanguage) {
  write_file(outside / "a.txt", "a");
  EXPECT_EQ(attach({(outside / "a.txt").string()}, 99), "erro projeto não está aberto");
  EXPECT_EQ(from_clipboard(clipboard::Image{"\x89PNG"}, 99), "erro projeto não está aberto");
  const morvik::test::LanguageGuard en(true);
  EXPECT_EQ(attach({(outside / "a.txt").string()}, 99), "erro project is not open");
  EXPECT_FALSE(fs::exists(project / ".morvik"));
}

// A MiB is 1,048,576 bytes, so " 20 " gives 20,971,520 and "+7" gives 7,340,032. Zero, a negative,
// a fraction, a word and a blank value fall back to 50 MiB, which is 52,428,800. The missing-key
// case has to come first, because every later row leaves a value stored.
TEST_F(DraftAttachments, TheSizeLimitComesFromTheStoredSettingInWholeMebibytes) {
  struct Case {
    const char* stored;
    std::uint64_t limit;
  };
  const Case cases[] = {
      {nullptr, 52'428'800}, {" 20 ", 20'971'520},  {"+7", 7'340'032},  {"0", 52'428'800},
      {"20.5", 52'428'800},  {"vinte", 52'428'800}, {"-3", 52'428'800}, {"", 52'428'800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(missing)");
    if (c.stored) {
      ASSERT_TRUE(st->store.lock()->set_app_state("anexo_max_mb", c.stored));
    }
    EXPECT_EQ(attachment_max_bytes(*st), c.limit);
  }
  ASSERT_TRUE(st->store.lock()->set_app_state("anexo_max_mb", "1"));
  {
    const int fd = ::open((outside / "grande.bin").c_str(), O_WRONLY | O_CREAT, 0644);
    // One byte over 1 MiB, the smallest size that must be refused. `ftruncate` sets the length
    // without writing the content.
    ASSERT_EQ(::ftruncate(fd, 1'048'577), 0);
    ::close(fd);
  }
  EXPECT_EQ(attach({(outside / "grande.bin").string()}), "erro arquivo maior que 1 MB");
}

TEST_F(DraftAttachments, TheClipboardGivesFilesAPictureOrNothing) {
  EXPECT_EQ(from_clipboard(clipboard::Nothing{}), "ok []");
  EXPECT_EQ(from_clipboard(clipboard::Files{}), "ok []");
  // With nothing to attach the target is never asked for, so the drafts folder must not exist at
  // this point; the cases below create it.
  EXPECT_FALSE(fs::exists(draft()));

  write_file(outside / "a.txt", "a");
  const auto files = answer(from_clipboard(clipboard::Files{{outside / "a.txt"}}));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0]["nome"].get<std::string>().ends_with("-a.txt"));

  // Twelve bytes, the eight of the PNG signature and four more. They have to reach the disk
  // unchanged, line-ending bytes included.
  const std::string png = "\x89PNG\r\n\x1a\nfoto";
  const auto image = answer(from_clipboard(clipboard::Image{png}));
  ASSERT_EQ(image.size(), 1u);
  EXPECT_TRUE(image[0]["nome"].get<std::string>().ends_with("-print.png"));
  EXPECT_EQ(image[0]["bytes"], png.size());
  EXPECT_EQ(image[0]["imagem"], true);
  // A draft is not copied for an agent pane, so even a picture can be undone.
  EXPECT_EQ(image[0]["apagavel"], true);
  EXPECT_EQ(read_file(image[0]["caminho"].get<std::string>()), png);
}

}  // namespace
}  // namespace morvik::anexos
