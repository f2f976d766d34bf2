/*
 * Runs the model download end to end against a loopback HTTP server, using a small pseudo-random
 * model in a temporary folder. The ModelDownload fixture computes the expected digest, records
 * progress and offers ready-made server answers. Tests prepare a partial file or a special answer,
 * call fetch, then check the requests sent and the files left behind. Two separate tests cover how
 * the total size is read from an answer and how the address is chosen.
 */
#include "core/voice/model_download.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <random>
#include <stop_token>

#include "tests/support/env.hpp"
#include "tests/support/http_server.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::voice {
namespace {

namespace fs = std::filesystem;
using test::HttpReply;
using test::HttpRequest;

// The fixed seed gives the same 3000 bytes on each run. The ranges and totals written out in the
// tests below rely on that length.
std::string model_bytes() {
  std::mt19937 random(7);
  std::string bytes(3000, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

std::string length(std::size_t bytes) { return std::to_string(bytes); }

using Headers = std::vector<std::pair<std::string, std::string>>;

// Adds no headers of its own, so a test that wants the size announced has to pass Content-Length
// itself.
HttpReply answer(int status, Headers headers, std::string body) {
  HttpReply reply;
  reply.status = status;
  reply.headers = std::move(headers);
  reply.body = std::move(body);
  return reply;
}

// Each test gets its own folder, digest and progress list. The constructor body runs after the
// members are initialised, so model_ is ready there although it is declared further down.
class ModelDownload : public testing::Test {
 protected:
  ModelDownload() {
    test::write_file(dir_ / "reference", model_);
    digest_ = *sha256_file_hex(dir_ / "reference");
  }

  // With a stop that is never asked for, as the application downloads.
  Resultado<void> fetch(const std::string& url) {
    return fetch_whisper_model(
        location_, url, digest_,
        [this](std::uint64_t done, std::uint64_t total) {
          // The lock covers additions by the callback. The tests read progress_ without it, after
          // fetch has returned.
          std::lock_guard lock(mutex_);
          progress_.emplace_back(done, total);
        },
        never_stopped_.get_token());
  }
  std::string partial() const { return test::read_file(whisper_model_partial_path(location_)); }
  void write_partial(std::string_view bytes) const {
    // The download has not run yet at this point, so the folder has to be made here.
    fs::create_directories(location_.folder);
    test::write_file(whisper_model_partial_path(location_), bytes);
  }
  // The finished state: the model under its final name, the marker holding the digest exactly as
  // it was passed in, and no partial file, since the rename moved it.
  void expect_installed() const {
    EXPECT_TRUE(whisper_model_installed(location_));
    EXPECT_EQ(test::read_file(whisper_model_path(location_)), model_);
    EXPECT_EQ(test::read_file(whisper_model_ok_path(location_)), digest_);
    EXPECT_FALSE(fs::exists(whisper_model_partial_path(location_)));
  }
  HttpReply whole_file() const { return answer(200, {{"Content-Length", length(model_.size())}}, model_); }
  // Serves the file, honouring a Range header.
  HttpReply resumable(const HttpRequest& request) const {
    const auto range = request.header("Range");
    if (!range) return whole_file();
    // Skips the six characters of "bytes=". For "bytes=1000-" the number parser stops at the dash
    // and gives 1000.
    const std::size_t from = std::stoul(range->substr(6));
    // A range starting at the end has nothing to send: a full 3000-byte partial file asks for
    // "bytes=3000-" and gets 416.
    if (from >= model_.size()) return answer(416, {{"Content-Length", "0"}}, "");
    return answer(
        206,
        {{"Content-Range", "bytes " + length(from) + "-" + length(model_.size() - 1) + "/" + length(model_.size())},
         {"Content-Length", length(model_.size() - from)}},
        model_.substr(from));
  }

  test::TempDir dir_;
  // Initialised from dir_, so it must stay declared after it.
  ModelLocation location_{dir_ / "Morvik" / "modelos"};
  const std::string model_ = model_bytes();
  std::string digest_;
  std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress_;
  std::stop_source never_stopped_;
};

TEST_F(ModelDownload, FreshDownloadSendsNoRangeAndInstallsTheVerifiedFile) {
  test::LoopbackHttpServer server([&](const HttpRequest&) { return whole_file(); });
  // An upper-case digest must still match the computed one, and the marker is then expected to
  // keep the upper-case spelling.
  for (char& c : digest_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(fetch(server.url("/modelos/m.bin")));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_FALSE(server.requests()[0].header("Range"));
  expect_installed();
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.back().first, 3000u);
  EXPECT_EQ(progress_.back().second, 3000u);
}

TEST_F(ModelDownload, ResumesAPartialFileWith206) {
  write_partial(model_.substr(0, 1000));
  test::LoopbackHttpServer server([&](const HttpRequest& r) { return resumable(r); });
  ASSERT_TRUE(fetch(server.url("/m.bin")));
  EXPECT_EQ(server.requests()[0].header("Range"), "bytes=1000-");
  expect_installed();
  ASSERT_FALSE(progress_.empty());
  // The first report already includes the 1000 resumed bytes, and the total comes from the end of
  // Content-Range, not from the 2000 bytes of this body.
  EXPECT_GT(progress_.front().first, 1000u);
  EXPECT_EQ(progress_.front().second, 3000u);
}

TEST_F(ModelDownload, AStopEndsTheDownloadAndKeepsThePartialFile) {
  write_partial(model_.substr(0, 1000));
  test::LoopbackHttpServer server([&](const HttpRequest& r) { return resumable(r); });
  std::stop_source stop;
  stop.request_stop();
  // The token is already stopped when the download begins. The empty braces pass an empty progress
  // function, which the download has to tolerate.
  const auto fetched = fetch_whisper_model(location_, server.url("/m.bin"), digest_, {}, stop.get_token());
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().texto, "download do modelo interrompido");
  EXPECT_FALSE(whisper_model_installed(location_));
  EXPECT_EQ(partial(), model_.substr(0, 1000)) << "the next attempt resumes it";
}

// A server that sent its headers and then nothing: the stop is seen while
// waiting for bytes, not only at the stall limit.
TEST_F(ModelDownload, AStopEndsADownloadThatReceivesNothing) {
  write_partial(model_.substr(0, 1000));
  test::LoopbackHttpServer server([&](const HttpRequest& r) {
    auto reply = resumable(r);
    reply.pause_before_body = std::chrono::minutes(1);
    return reply;
  });
  // Both the server's pause and the read limit last a minute, so within the ten seconds allowed
  // below just the stop can end the download.
  location_.read_timeout = std::chrono::minutes(1);
  std::stop_source stop;
  // Declared after the server and the stop source, so on an early exit the future is destroyed
  // first. Its destructor waits for the thread, which still uses both by reference.
  auto fetched = std::async(std::launch::async, [&] {
    return fetch_whisper_model(location_, server.url("/m.bin"), digest_, {}, stop.get_token());
  });
  // Waits for the request to reach the server, so the stop falls on a download under way and not
  // on one yet to begin.
  ASSERT_TRUE(test::wait_until([&] { return !server.requests().empty(); }));
  stop.request_stop();
  ASSERT_EQ(fetched.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the stop waited for bytes that do not come";
  const auto result = fetched.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().texto, "download do modelo interrompido");
  EXPECT_EQ(partial(), model_.substr(0, 1000)) << "the next attempt resumes it";
}

TEST_F(ModelDownload, A200AnswerToARangeStartsTheFileOver) {
  // These bytes do not belong to the model, so the digest matches only if the 200 answer replaces
  // them instead of being appended.
  write_partial(std::string(1000, 'x'));
  test::LoopbackHttpServer server([&](const HttpRequest&) { return whole_file(); });
  ASSERT_TRUE(fetch(server.url("/m.bin")));
  EXPECT_EQ(server.requests()[0].header("Range"), "bytes=1000-");
  expect_installed();
  // Had the old 1000 bytes been counted, a body delivered in one piece would report 4000.
  EXPECT_LE(progress_.front().first, 3000u);
}

TEST_F(ModelDownload, A206FromAnotherOffsetStartsOverFromZero) {
  write_partial(model_.substr(0, 1000));
  test::LoopbackHttpServer server([&](const HttpRequest& r) {
    if (!r.header("Range")) return whole_file();
    // The answer is consistent in itself but starts at 500 instead of 1000. Appending it would
    // repeat 500 bytes, so the client must notice the start before it writes.
    return answer(206, {{"Content-Range", "bytes 500-2999/3000"}, {"Content-Length", "2500"}}, model_.substr(500));
  });
  ASSERT_TRUE(fetch(server.url("/m.bin")));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[1].header("Range"));
  expect_installed();
}

TEST_F(ModelDownload, A416WithTheWholeFileAlreadyThereOnlyVerifies) {
  write_partial(model_);
  test::LoopbackHttpServer server([&](const HttpRequest& r) { return resumable(r); });
  ASSERT_TRUE(fetch(server.url("/m.bin")));
  EXPECT_EQ(server.requests().size(), 1u);
  expect_installed();
  // No body is written, so the single report is the one made once the digest of the existing file
  // has matched.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {{3000, 3000}};
  EXPECT_EQ(progress_, expected);
}

TEST_F(ModelDownload, A416WithAWrongPartialStartsOverOnce) {
  // The wrong file is removed after the first 416. The second request then has no Range, and since
  // this server still answers 416 the error is returned instead of a third try.
  write_partial(std::string(4000, 'x'));
  test::LoopbackHttpServer server([&](const HttpRequest&) { return answer(416, {{"Content-Length", "0"}}, ""); });
  const auto fetched = fetch(server.url("/m.bin"));
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().texto, "falha ao baixar o modelo: intervalo pedido inválido (416)");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[1].header("Range"));
  EXPECT_FALSE(fs::exists(whisper_model_partial_path(location_)));
  EXPECT_FALSE(whisper_model_installed(location_));
}

TEST_F(ModelDownload, ADigestThatDoesNotMatchRemovesThePartialFile) {
  test::LoopbackHttpServer server([&](const HttpRequest&) {
    auto reply = whole_file();
    // Flipping one bit keeps the length right, so the size check passes and the digest is what
    // rejects the file.
    reply.body[1234] ^= 1;
    return reply;
  });
  const auto fetched = fetch(server.url("/m.bin"));
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().texto, "modelo corrompido: o download não confere; tente de novo");
  EXPECT_FALSE(fs::exists(whisper_model_partial_path(location_)));
  EXPECT_FALSE(fs::exists(whisper_model_path(location_)));
}

TEST_F(ModelDownload, AShortBodyKeepsThePartialFileForTheNextAttempt) {
  bool drop = true;
  test::LoopbackHttpServer server([&](const HttpRequest& r) {
    auto reply = resumable(r);
    // exchange returns true for the first request alone: that one announces 3000 bytes but sends
    // 1200, and the second is served in full.
    if (std::exchange(drop, false)) reply.body_bytes_sent = 1200;
    return reply;
  });
  const auto fetched = fetch(server.url("/m.bin"));
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().texto, "falha ao baixar o modelo: conexão interrompida");
  EXPECT_EQ(partial(), model_.substr(0, 1200));
  EXPECT_FALSE(whisper_model_installed(location_));

  ASSERT_TRUE(fetch(server.url("/m.bin")));
  EXPECT_EQ(server.requests()[1].header("Range"), "bytes=1200-");
  expect_installed();
}

TEST_F(ModelDownload, WithoutAnnouncedSizeTheFileIsVerifiedWhenTheBodyEnds) {
  // With no length and an address other than the built-in one the total is unknown, so each report
  // repeats the done count as the total.
  test::LoopbackHttpServer server([&](const HttpRequest&) { return answer(200, {}, model_); });
  ASSERT_TRUE(fetch(server.url("/m.bin")));
  expect_installed();
  for (const auto& [done, total] : progress_) EXPECT_EQ(done, total);
}

TEST_F(ModelDownload, FollowsRedirects) {
  test::LoopbackHttpServer server([&](const HttpRequest& r) {
    // The redirect has a body of its own. The content check in expect_installed would fail if
    // "moved" ended up in the model file.
    if (r.target == "/old") return answer(302, {{"Location", "/new"}, {"Content-Length", "5"}}, "moved");
    return whole_file();
  });
  ASSERT_TRUE(fetch(server.url("/old")));
  expect_installed();
}

TEST_F(ModelDownload, RequestFailuresKeepThePartialFile) {
  // One partial file serves all the cases, so each of them must leave these 100 bytes unchanged
  // for the next.
  write_partial(model_.substr(0, 100));
  std::string closed_url;
  {
    // The server is destroyed at the end of this block, which leaves an address where nothing is
    // listening.
    test::LoopbackHttpServer closed([](const HttpRequest&) { return HttpReply{}; });
    closed_url = closed.url("/m.bin");
  }
  test::LoopbackHttpServer server([&](const HttpRequest& r) {
    if (r.target == "/to-file") return answer(302, {{"Location", "file:///etc/hostname"}}, "");
    if (r.target == "/stall") {
      auto reply = whole_file();
      // Longer than the one-second read limit set below, so the client gives up before the body
      // comes.
      reply.pause_before_body = std::chrono::seconds(4);
      return reply;
    }
    return answer(404, {{"Content-Length", "0"}}, "");
  });
  struct Case {
    const char* name;
    std::string url;
    std::string text;
  };
  const Case cases[] = {
      {"not found", server.url("/m.bin"), "falha ao baixar o modelo: The requested URL returned error: 404"},
      {"nobody listening", closed_url, ""},
      {"a local file address", "file:///etc/hostname", ""},
      {"a redirect to a local file", server.url("/to-file"), ""},
      {"a server that stops sending", server.url("/stall"), ""},
  };
  location_.read_timeout = std::chrono::seconds(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fetched = fetch(c.url);
    ASSERT_FALSE(fetched);
    // Where the row gives no text, the reason depends on the client, and just the common prefix is
    // checked.
    if (!c.text.empty()) {
      EXPECT_EQ(fetched.error().texto, c.text);
    }
    EXPECT_TRUE(fetched.error().texto.starts_with("falha ao baixar o modelo: ")) << fetched.error().texto;
    // In the stalled case the answer is a 200, which would empty the file once begin ran. The file
    // must therefore stay untouched while no body byte has come.
    EXPECT_EQ(partial(), model_.substr(0, 100));
  }
}

TEST_F(ModelDownload, AFolderThatCannotBeCreatedIsReported) {
  // A plain file stands where the parent folder should be, so creating the folder fails and the
  // address below is not contacted.
  test::write_file(dir_ / "Morvik", "a file in the way");
  const auto fetched = fetch("http://127.0.0.1:9/m.bin");
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(fetched.error().texto.starts_with("não foi possível criar a pasta do modelo: ")) << fetched.error().texto;
}

TEST(AnnouncedTotal, ReadsTheSizeFromTheAnswer) {
  struct Case {
    const char* name;
    long status;
    Headers headers;
    std::string url;
    std::optional<std::uint64_t> total;
  };
  const std::string own = "http://127.0.0.1/m.bin";
  const std::string builtin(builtin_model_url());
  // The rows also show that header names match in either case, that a leading plus is accepted and
  // that "3k" is refused as a whole rather than read as 3. The addresses are compared as text,
  // with no request made.
  const Case cases[] = {
      {"206 names the full size", 206, {{"content-range", "bytes 1000-574041194/574041195"}}, own, 574'041'195},
      {"206 with an unknown size adds the offset",
       206,
       {{"Content-Range", "bytes 1000-2999/*"}, {"Content-Length", "2000"}},
       own,
       3000},
      {"200 takes the length as it is", 200, {{"Content-Length", "+3000"}}, own, 3000},
      {"a length that is not a number", 200, {{"Content-Length", "3k"}}, own, std::nullopt},
      {"nothing announced on an own address", 200, {}, own, std::nullopt},
      {"nothing announced on the built-in address", 200, {}, builtin, builtin_model_size},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The offset is 1000 in every row, so the 200 rows also show that it is added just for 206.
    EXPECT_EQ(announced_total(HttpResponse{c.status, c.headers}, 1000, c.url), c.total);
  }
}

TEST(WhisperModelUrl, AnOwnAddressReplacesTheBuiltInOne) {
  test::EnvGuard env;
  // Cleared first, so a value set in the environment that runs the tests does not change the
  // result.
  env.unset("MORVIK_MODELO_URL");
  EXPECT_EQ(whisper_model_url(), builtin_model_url());
  EXPECT_TRUE(builtin_model_url().starts_with("https://"));
  EXPECT_TRUE(builtin_model_url().ends_with("/ggml-large-v3-turbo-q5_0.bin"));
  // A value of spaces alone counts as not set.
  env.set("MORVIK_MODELO_URL", "   ");
  EXPECT_EQ(whisper_model_url(), builtin_model_url());
  env.set("MORVIK_MODELO_URL", "  http://mirror.test/m.bin \n");
  EXPECT_EQ(whisper_model_url(), "http://mirror.test/m.bin");
  // Pins the digest given to the build. Switching to another model means changing it here together
  // with the file name above and builtin_model_size.
  EXPECT_EQ(builtin_model_digest(), "394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2");
}

}  // namespace
}  // namespace morvik::voice
