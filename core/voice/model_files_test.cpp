/*
 * Checks the model's file helpers against real temporary folders and a controlled environment. The
 * cases cover where the folder comes from, how the file names are derived, when the model counts
 * as installed, what a failed deletion leaves behind, and digests of known content.
 */
#include "core/voice/model_files.hpp"

#include <gtest/gtest.h>

#include "tests/support/env.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::voice {
namespace {

namespace fs = std::filesystem;

TEST(ModelFiles, FolderComesFromTheLocalDataFolder) {
  test::TempDir dir;
  test::EnvGuard env;
  env.set("XDG_DATA_HOME", (dir / "xdg").string());

  env.set("LOCALAPPDATA", (dir / "local").string());
  EXPECT_EQ(whisper_model_dir().folder, dir / "local" / "Morvik" / "modelos");
  // An empty variable must behave like an unset one, so this and the next step expect the same
  // folder.
  env.set("LOCALAPPDATA", "");
  EXPECT_EQ(whisper_model_dir().folder, dir / "xdg" / "Morvik" / "modelos");
  env.unset("LOCALAPPDATA");
  EXPECT_EQ(whisper_model_dir().folder, dir / "xdg" / "Morvik" / "modelos");
  // With no variable left to derive a folder from, the base stays empty and the result is
  // relative.
  env.unset("XDG_DATA_HOME");
  env.unset("HOME");
  EXPECT_EQ(whisper_model_dir().folder, fs::path("Morvik") / "modelos");
  EXPECT_EQ(whisper_model_dir().read_timeout, std::chrono::seconds(30));
  // Asking for the folder must not create it.
  EXPECT_FALSE(fs::exists(dir / "xdg"));
}

TEST(ModelFiles, NamesReplaceTheModelsExtension) {
  // Names are computed without touching the disk, so the folder needn't exist.
  const ModelLocation location{"/m"};
  EXPECT_EQ(whisper_model_path(location), "/m/ggml-large-v3-turbo-q5_0.bin");
  EXPECT_EQ(whisper_model_partial_path(location), "/m/ggml-large-v3-turbo-q5_0.parcial");
  EXPECT_EQ(whisper_model_ok_path(location), "/m/ggml-large-v3-turbo-q5_0.ok");
}

TEST(ModelFiles, InstalledNeedsTheModelAndItsMarker) {
  test::TempDir dir;
  const ModelLocation location{dir.path()};
  EXPECT_FALSE(whisper_model_installed(location));
  EXPECT_EQ(whisper_model_size(location), 0u);
  test::write_file(whisper_model_path(location), "12345");
  // A model without its marker could be an unverified file, so it isn't installed although its
  // size is already reported.
  EXPECT_FALSE(whisper_model_installed(location));
  EXPECT_EQ(whisper_model_size(location), 5u);
  test::write_file(whisper_model_ok_path(location), "digest");
  EXPECT_TRUE(whisper_model_installed(location));
}

TEST(ModelFiles, DeleteRemovesWhatIsThereAndStopsAtAFailure) {
  test::TempDir dir;
  const ModelLocation location{dir.path()};
  // Only the marker exists, so the deletion has to pass over two missing files to reach it.
  test::write_file(whisper_model_ok_path(location), "digest");
  ASSERT_TRUE(delete_whisper_model(location));
  EXPECT_FALSE(fs::exists(whisper_model_ok_path(location)));

  // A folder in the model's place that cannot be removed stops the deletion there.
  fs::create_directories(whisper_model_path(location) / "inside");
  test::write_file(whisper_model_partial_path(location), "part");
  const auto deleted = delete_whisper_model(location);
  ASSERT_FALSE(deleted);
  EXPECT_TRUE(deleted.error().texto.starts_with("não foi possível apagar o modelo: ")) << deleted.error().texto;
  // The partial file comes after the model in the deletion order, so it must still be there.
  EXPECT_TRUE(fs::exists(whisper_model_partial_path(location)));
}

TEST(Sha256FileHex, HashesTheWholeFile) {
  test::TempDir dir;
  // Empty content ends at the first read; a million bytes exceed the 8192-byte buffer and need 122
  // full pieces plus one of 576.
  const std::pair<std::string, std::string> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [content, digest] : cases) {
    test::write_file(dir / "file", content);
    EXPECT_EQ(sha256_file_hex(dir / "file"), digest) << content.size() << " bytes";
  }
  // A file that can't be opened for reading also uses the shared "write the model" text.
  EXPECT_EQ(sha256_file_hex(dir / "missing").error().texto,
            "não foi possível gravar o modelo: No such file or directory");
}

}  // namespace
}  // namespace morvik::voice
