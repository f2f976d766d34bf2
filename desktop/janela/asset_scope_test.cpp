/*
 * Checks the scope verdicts against a real temporary folder tree with links, then the decoding of
 * request paths and the glob matcher on plain strings. The tree is needed because the verdict
 * depends on what the disk holds: links are resolved and the target must be a regular file.
 */
#include "desktop/janela/asset_scope.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace morvik::janela {
namespace {

namespace fs = std::filesystem;

// The leading "**" lets the attachments folder sit at any depth, which the tests need because the
// temporary folder's place is not fixed.
const std::vector<std::string> kScope = {"**/.morvik/anexos/**", "**/.zandoreth/anexos/**"};

TEST(AssetScope, OnlyFilesInsideAnAttachmentsFolderPass) {
  morvik::test::TempDir temp;
  const auto project = temp / "projeto";
  fs::create_directories(project / ".morvik/anexos/sub");
  fs::create_directories(project / ".zandoreth/anexos");
  fs::create_directories(project / ".morvik/outra");
  morvik::test::write_file(project / ".morvik/anexos/print.png", "png");
  morvik::test::write_file(project / ".morvik/anexos/sub/fundo.txt", "txt");
  morvik::test::write_file(project / ".zandoreth/anexos/velho.png", "png");
  morvik::test::write_file(project / "segredo.txt", "no");
  morvik::test::write_file(project / ".morvik/outra/x.png", "no");
  // The link's own path matches the scope but its target does not, so this case fails if matching
  // is ever done before links are resolved.
  fs::create_symlink(project / "segredo.txt", project / ".morvik/anexos/atalho.txt");
  // Makes ".morvik/anexos/raiz/segredo.txt" a second spelling of "segredo.txt" in the project's
  // root, with the link in the middle of the path instead of at its end.
  fs::create_directory_symlink(project, project / ".morvik/anexos/raiz");

  struct Case {
    const char* name;
    fs::path path;
    ScopeVerdict verdict;
  };
  // The two not_found rows lie inside the scope: "sumiu.png" does not exist, and the folder itself
  // matches through an empty closing "**" but is not a regular file.
  const Case cases[] = {
      {"a file in the attachments folder", project / ".morvik/anexos/print.png", ScopeVerdict::allowed},
      {"a file in a subfolder", project / ".morvik/anexos/sub/fundo.txt", ScopeVerdict::allowed},
      {"the former name's folder", project / ".zandoreth/anexos/velho.png", ScopeVerdict::allowed},
      {"a missing file inside", project / ".morvik/anexos/sumiu.png", ScopeVerdict::not_found},
      {"the project's root", project / "segredo.txt", ScopeVerdict::refused},
      {"another .morvik folder", project / ".morvik/outra/x.png", ScopeVerdict::refused},
      {"dot-dot out of the folder", project / ".morvik/anexos/../../segredo.txt", ScopeVerdict::refused},
      {"dot-dot far out", project / ".morvik/anexos/../../../../../../etc/passwd", ScopeVerdict::refused},
      {"a link to a file outside", project / ".morvik/anexos/atalho.txt", ScopeVerdict::refused},
      {"through a folder link outside", project / ".morvik/anexos/raiz/segredo.txt", ScopeVerdict::refused},
      {"a relative path", fs::path(".morvik/anexos/print.png"), ScopeVerdict::refused},
      {"the folder itself", project / ".morvik/anexos", ScopeVerdict::not_found},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = check_asset_scope(kScope, c.path);
    EXPECT_EQ(answer.verdict, c.verdict);
    if (c.verdict == ScopeVerdict::allowed) {
      // Both sides are canonical, so the test also holds where the temporary folder is itself
      // reached through a link.
      EXPECT_EQ(answer.canonical, fs::canonical(c.path));
    }
  }
}

TEST(AssetScope, RequestPathsAreDecodedToLocalPaths) {
  // The first slash belongs to the URL and is dropped; the encoded one after it becomes the root
  // of the local path.
  EXPECT_EQ(asset_path_from_request("/%2Fhome%2Fana%2F.morvik%2Fanexos%2Fprint%201.png"),
            fs::path("/home/ana/.morvik/anexos/print 1.png"));
  EXPECT_EQ(asset_path_from_request("/%2Ftmp%2Fa.png?x=1"), fs::path("/tmp/a.png"));
}

TEST(PathGlob, DoubleStarSpansFolders) {
  EXPECT_TRUE(path_glob_match("**/.morvik/anexos/**", "/a/b/.morvik/anexos/c/d.png"));
  EXPECT_TRUE(path_glob_match("**/.morvik/anexos/**", "/.morvik/anexos/d.png"));
  // "x" stands between the two folder names, and only "**" may skip components, so neighbours in
  // the pattern must be neighbours in the path.
  EXPECT_FALSE(path_glob_match("**/.morvik/anexos/**", "/a/.morvik/x/anexos/d.png"));
  EXPECT_FALSE(path_glob_match("**/.morvik/anexos/**", "/a/morvik/anexos/d.png"));
  EXPECT_TRUE(path_glob_match("/home/*/x", "/home/ana/x"));
}

}  // namespace
}  // namespace morvik::janela
