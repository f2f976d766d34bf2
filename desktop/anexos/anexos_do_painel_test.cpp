// The pane attachment commands through the command frame, over a real project
// folder and git repository: where each pane's copies go, what can be undone,
// the screenshot just taken and the clipboard.
#include "desktop/anexos/anexos_do_painel.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "desktop/anexos/test_comandos_anexos.hpp"
#include "tests/support/env.hpp"

namespace morvik::anexos {
namespace {

namespace fs = std::filesystem;
using morvik::test::read_file;
using morvik::test::write_file;
using nlohmann::json;

// The id reappears as the folder `12` in the expected paths below.
constexpr std::int64_t kMission = 12;

// Three panes that differ in how they count as agents: `shell` not at all, `agente` by the agent
// in its layout, and `lancado`, which has none here, by the launch the fixture records.
store::Node layout() {
  using store::Node;
  using store::Pane;
  return Node{store::Blocos{{Node{Pane{"shell", std::nullopt}}, Node{Pane{"agente", AgentKind::codex}},
                             Node{Pane{"lancado", std::nullopt}}}}};
}

// Starts each test with the layout above, one open mission in the same project and a role for each
// kind of mission pane. The command helpers return the answer as text beginning with `ok` or
// `erro`, which the tests compare whole or take apart through `answer`.
struct PaneAttachments : test::AttachmentCommands {
  PaneAttachments() : AttachmentCommands(layout()) {
    estado::OpenMission mission;
    mission.mission.id = kMission;
    mission.project_path = project.path();
    mission.project_id = test::kProject;
    // Mission 99, named by the `orfao` role below, is not added here, which makes that pane one
    // whose mission is not open.
    st->open_missions.lock()->missions.emplace(kMission, std::move(mission));
    *st->pane_roles.lock() = {{"maestro", estado::MaestroPane{kMission}},
                              {"consolidacao", estado::ConsolidationPane{kMission}},
                              {"tarefa", estado::TaskPane{kMission, 3}},
                              {"conflito", estado::ConflictPane{kMission}},
                              {"orfao", estado::TaskPane{99, 1}}};
    st->launches.lock()->emplace("lancado", estado::PaneLaunch{});
  }
  fs::path root() const { return project / ".morvik/anexos"; }
  std::string attach(const std::string& pane, const std::vector<std::string>& caminhos) {
    return call("anexar_arquivos", {{"painel", pane}, {"caminhos", caminhos}});
  }
  std::string from_clipboard(const std::string& pane, ClipboardContent content) {
    // The content must be in place before the call, since the command's arguments name only the
    // pane.
    frame.windows.clipboard = std::move(content);
    return call("anexo_da_area_de_transferencia", {{"painel", pane}});
  }
  std::string undo(const fs::path& path) { return call("anexo_desfazer", {{"caminho", path.string()}}); }
};

TEST_F(PaneAttachments, EachPaneCopiesIntoItsOwnFolderAndOnlyAnAgentKeepsItsImages) {
  write_file(outside / "tela.png", "png");
  write_file(outside / "notas.txt", "txt");
  struct Case {
    const char* pane;
    fs::path folder;
    bool image_undoable;
  };
  // Each row attaches an image and then a text file to one pane. The text stays undoable
  // everywhere, while the image is undoable only in the two panes that are not agents, `shell` and
  // `conflito`. The answer keeps the order of the sources, so index 0 is the picture.
  const Case cases[] = {
      {"shell", root(), true},
      {"agente", root(), false},
      {"lancado", root(), false},
      {"maestro", root() / "12/pedido", false},
      {"consolidacao", root() / "12/pedido", false},
      {"tarefa", root() / "12/3", false},
      {"conflito", root(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pane);
    const auto list = answer(attach(c.pane, {(outside / "tela.png").string(), (outside / "notas.txt").string()}));
    ASSERT_EQ(list.size(), 2u);
    for (const auto& anexo : list) {
      EXPECT_EQ(fs::path(anexo["caminho"].get<std::string>()).parent_path(), c.folder);
      // These paths need no quoting, so the reference is just the path and one blank.
      EXPECT_EQ(anexo["referencia"], anexo["caminho"].get<std::string>() + " ");
    }
    EXPECT_TRUE(list[0]["imagem"]);
    EXPECT_EQ(list[0]["apagavel"], c.image_undoable);
    EXPECT_FALSE(list[1]["imagem"]);
    EXPECT_TRUE(list[1]["apagavel"]);
    EXPECT_EQ(read_file(list[1]["caminho"].get<std::string>()), "txt");
  }
  EXPECT_NE(read_file(project / ".gitignore").find(".morvik/anexos/"), std::string::npos);
}

TEST_F(PaneAttachments, APaneOfNoOpenProjectOrMissionIsRefusedAndAFailedFileUndoesTheGroup) {
  write_file(outside / "a.txt", "a");
  // `desconhecido` is in no layout, and `orfao` has a role but no open mission; both end in the
  // same error.
  for (const char* pane : {"desconhecido", "orfao"}) {
    SCOPED_TRACE(pane);
    EXPECT_EQ(attach(pane, {(outside / "a.txt").string()}), "erro painel_sem_projeto");
    EXPECT_EQ(from_clipboard(pane, clipboard::Image{"\x89PNG"}), "erro painel_sem_projeto");
  }
  {
    // The error is a fixed code, so switching to English leaves it unchanged.
    const morvik::test::LanguageGuard en(true);
    EXPECT_EQ(attach("desconhecido", {(outside / "a.txt").string()}), "erro painel_sem_projeto");
  }
  // The refusals above came before any attachment folder was made.
  EXPECT_FALSE(fs::exists(project / ".morvik"));

  const auto missing = (outside / "sumido.txt").string();
  // `a.txt` is copied first and removed again when the second source fails, so the folder exists
  // but is empty.
  EXPECT_EQ(attach("shell", {(outside / "a.txt").string(), missing}),
            "erro não foi possível ler " + missing + ": No such file or directory");
  EXPECT_TRUE(fs::is_empty(root()));
}

TEST_F(PaneAttachments, TheClipboardGivesFilesAPictureOrNothingWithoutAskingForATarget) {
  // An unknown pane would fail if its target were looked up, so `ok []` shows that it was not.
  EXPECT_EQ(from_clipboard("desconhecido", clipboard::Nothing{}), "ok []");
  EXPECT_EQ(from_clipboard("desconhecido", clipboard::Files{}), "ok []");

  write_file(outside / "a.txt", "a");
  const auto files = answer(from_clipboard("tarefa", clipboard::Files{{outside / "a.txt"}}));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fs::path(files[0]["caminho"].get<std::string>()).parent_path(), root() / "12/3");

  const std::string png = "\x89PNG\r\n\x1a\nfoto";
  const auto image = answer(from_clipboard("agente", clipboard::Image{png}));
  ASSERT_EQ(image.size(), 1u);
  EXPECT_TRUE(image[0]["nome"].get<std::string>().ends_with("-print.png"));
  EXPECT_EQ(image[0]["bytes"], png.size());
  EXPECT_EQ(image[0]["apagavel"], false);
  EXPECT_EQ(read_file(image[0]["caminho"].get<std::string>()), png);

  // One megabyte is 1024 * 1024 = 1048576 bytes here, so the picture is a single byte over the
  // limit.
  ASSERT_TRUE(st->store.lock()->set_app_state("anexo_max_mb", "1"));
  EXPECT_EQ(from_clipboard("shell", clipboard::Image{std::string(1'048'577, 'x')}), "erro arquivo maior que 1 MB");
}

TEST_F(PaneAttachments, TheLastScreenshotIsTheNewestPictureOfTheScreenshotsFolder) {
  morvik::test::TempDir home;
  // HOME points to an empty folder and XDG_CONFIG_HOME is cleared, so the picture folder comes
  // from the `.config` written below and not from the machine's own settings.
  morvik::test::EnvGuard env;
  env.set("HOME", home.path().string());
  env.unset("XDG_CONFIG_HOME");
  EXPECT_EQ(call("anexar_ultimo_print", {{"painel", "shell"}}), "erro pasta de prints não encontrada");
  write_file(home / ".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Imagens\"\n");
  fs::create_directories(home / "Imagens/Screenshots");
  EXPECT_EQ(call("anexar_ultimo_print", {{"painel", "shell"}}), "erro nenhum print recente");
  {
    const morvik::test::LanguageGuard en(true);
    EXPECT_EQ(call("anexar_ultimo_print", {{"painel", "shell"}}), "erro no recent screenshot");
  }
  write_file(home / "Imagens/Screenshots/Captura de tela.png", "nova");
  write_file(home / "Imagens/Screenshots/antiga.png", "antiga");
  // Thirty seconds back is well within the 600 s, so this picture loses to the newer one and not
  // by being too old.
  fs::last_write_time(home / "Imagens/Screenshots/antiga.png",
                      fs::file_time_type::clock::now() - std::chrono::seconds(30));
  const auto list = answer(call("anexar_ultimo_print", {{"painel", "agente"}}));
  ASSERT_EQ(list.size(), 1u);
  // The blanks of the source name turn into hyphens in the copy.
  EXPECT_TRUE(list[0]["nome"].get<std::string>().ends_with("-Captura-de-tela.png"));
  EXPECT_EQ(read_file(list[0]["caminho"].get<std::string>()), "nova");
  EXPECT_EQ(list[0]["apagavel"], false);
  EXPECT_EQ(call("anexar_ultimo_print", {{"painel", "desconhecido"}}), "erro painel_sem_projeto");
}

TEST_F(PaneAttachments, UndoDeletesOnlyCopiesInAnOpenProjectsAttachmentsTree) {
  write_file(outside / "a.txt", "a");
  const auto list = answer(attach("shell", {(outside / "a.txt").string()}));
  ASSERT_EQ(list.size(), 1u);
  const fs::path copy = list[0]["caminho"].get<std::string>();
  EXPECT_EQ(undo(copy), "ok null");
  EXPECT_FALSE(fs::exists(copy));

  const auto refused = "erro só é possível desfazer anexos do Morvik";
  // The file is gone, so its path no longer counts as an attachment and the second try is refused.
  EXPECT_EQ(undo(copy), refused);
  EXPECT_EQ(undo(outside / "a.txt"), refused);
  // This path starts in the attachments root but climbs out to the project folder.
  EXPECT_EQ(undo(root() / "../../README"), refused);
  EXPECT_TRUE(fs::exists(outside / "a.txt"));
  {
    const morvik::test::LanguageGuard en(true);
    EXPECT_EQ(undo(outside / "a.txt"), "erro only Morvik attachments can be undone");
  }

  // Through a linked attachments root nothing is ever deleted.
  morvik::test::TempDir elsewhere;
  write_file(elsewhere / "anexos/fora.txt", "x");
  fs::remove_all(project / ".morvik");
  fs::create_directories(project / ".morvik");
  fs::create_symlink(elsewhere / "anexos", root());
  EXPECT_EQ(undo(root() / "fora.txt"), refused);
  EXPECT_TRUE(fs::exists(elsewhere / "anexos/fora.txt"));
}

}  // namespace
}  // namespace morvik::anexos
