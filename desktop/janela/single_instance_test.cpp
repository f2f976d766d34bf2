/*
 * Runs first and later launches inside one process, which works because each acquire opens the
 * lock file anew and flock treats the descriptors as rivals. Each test uses its own temporary
 * folder, and a recorder collects what the first instance's thread receives.
 */
#include "desktop/janela/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/un.h>

#include <mutex>

#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::janela {
namespace {

// Filled on the guard's thread and counted on the test's, hence the mutex. Tests declare it before
// the guard, so it outlives the thread that writes to it.
struct Received {
  std::mutex mutex;
  std::vector<SecondLaunch> launches;

  std::size_t count() {
    std::lock_guard lock(mutex);
    return launches.size();
  }
};

SingleInstance::Handler recorder(Received& received) {
  return [&received](SecondLaunch launch) {
    std::lock_guard lock(received.mutex);
    received.launches.push_back(std::move(launch));
  };
}

TEST(SingleInstance, ALaterLaunchHandsItsArgumentsToTheFirst) {
  morvik::test::TempDir temp;
  Received received;
  auto first = SingleInstance::acquire(temp / "instancia", {{"morvik"}, "/"}, recorder(received));
  ASSERT_TRUE(first) << first.error().texto;
  ASSERT_TRUE(std::holds_alternative<SingleInstance::Primary>(*first));
  // The folder did not exist, so acquire created it and set mode 0700.
  EXPECT_EQ(std::filesystem::status(temp / "instancia").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  const SecondLaunch later{{"morvik", "--na-bandeja", "ção"}, "/home/ana"};
  // This launch must never become the receiver, so its handler fails the test if called.
  auto second = SingleInstance::acquire(temp / "instancia", later, [](SecondLaunch) { FAIL(); });
  ASSERT_TRUE(second) << second.error().texto;
  EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(*second));
  // The "ok" is sent before the handler runs, so the second acquire can return before the launch
  // is recorded.
  ASSERT_TRUE(morvik::test::wait_until([&] { return received.count() == 1; }));
  EXPECT_EQ(received.launches[0].args, later.args);
  EXPECT_EQ(received.launches[0].cwd, later.cwd);
}

TEST(SingleInstance, AFolderTooDeepForASocketAddressStillHandsOver) {
  morvik::test::TempDir temp;
  // The 120 character folder name alone exceeds the 108 bytes of sun_path on Linux, which forces
  // the route through /proc/self/fd.
  const auto folder = temp / std::string(120, 'p') / "instancia";
  ASSERT_GT((folder / "morvik.sock").string().size(), sizeof(sockaddr_un{}.sun_path));
  Received received;
  auto first = SingleInstance::acquire(folder, {{"morvik"}, "/"}, recorder(received));
  ASSERT_TRUE(first) << first.error().texto;
  ASSERT_TRUE(std::holds_alternative<SingleInstance::Primary>(*first));
  EXPECT_TRUE(std::filesystem::is_socket(folder / "morvik.sock"));

  auto second = SingleInstance::acquire(folder, {{"morvik", "--de-novo"}, "/"}, [](SecondLaunch) { FAIL(); });
  ASSERT_TRUE(second) << second.error().texto;
  EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(*second));
  ASSERT_TRUE(morvik::test::wait_until([&] { return received.count() == 1; }));
  EXPECT_EQ(received.launches[0].args, (std::vector<std::string>{"morvik", "--de-novo"}));
}

TEST(SingleInstance, TheNextLaunchAfterTheFirstEndsRunsOnItsOwn) {
  morvik::test::TempDir temp;
  Received received;
  {
    auto first = SingleInstance::acquire(temp.path(), {{"morvik"}, "/"}, recorder(received));
    ASSERT_TRUE(first && std::holds_alternative<SingleInstance::Primary>(*first));
  }
  // The socket file stays behind; the lock does not.
  EXPECT_TRUE(std::filesystem::exists(temp / "morvik.sock"));
  // The leftover socket file must be removed before binding again, or this acquire would fail.
  auto next = SingleInstance::acquire(temp.path(), {{"morvik"}, "/"}, recorder(received));
  ASSERT_TRUE(next) << next.error().texto;
  EXPECT_TRUE(std::holds_alternative<SingleInstance::Primary>(*next));
  // Both guards share the recorder, so zero shows that neither launch was handed over.
  EXPECT_EQ(received.count(), 0u);
}

TEST(SingleInstance, MalformedLaunchesAreIgnored) {
  // In turn: not an object, an argument that is not a string, and no cwd.
  EXPECT_EQ(decode_launch("[]"), std::nullopt);
  EXPECT_EQ(decode_launch(R"({"args":[1],"cwd":"/"})"), std::nullopt);
  EXPECT_EQ(decode_launch(R"({"args":["a"]})"), std::nullopt);
  // The lone byte 0xff is not valid UTF-8; encoding replaces it, so both arguments still arrive.
  const auto launch = decode_launch(encode_launch({{"a", "b\xff"}, "/x"}));
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->args.size(), 2u);
}

}  // namespace
}  // namespace morvik::janela
