/*
 * Decides whether this process becomes the running instance or passes its launch to the one that
 * is. The file lock alone settles who is first; the socket only carries the launch, as JSON ended
 * by closing the sending side and answered with "ok". acquire either hands over through hand_over
 * or takes the lock, binds the socket and starts a thread in serve, which accepts launches and
 * calls the handler. The destructor wakes that thread through an eventfd and joins it before
 * closing the descriptors.
 */
#include "desktop/janela/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/base/idioma.hpp"
#include "core/base/thread_body.hpp"
#include "core/plataforma/pastas.hpp"

namespace morvik::janela {
namespace {

constexpr const char* kLockName = "morvik.lock";
constexpr const char* kSocketName = "morvik.sock";
constexpr std::size_t kMaxLaunchBytes = 1 << 20;
constexpr auto kHandOverDeadline = std::chrono::seconds(10);
constexpr int kPeerReadTimeoutMs = 5000;

// Takes its reason from errno, so call it before anything else can change errno; where no system
// call has just failed, the caller sets errno itself.
std::unexpected<Erro> system_failure(std::string_view what) {
  return falha(fmt::format(
      "{}: {}: {}", tr("não foi possível garantir uma única instância", "couldn’t make sure only one instance runs"),
      what, std::strerror(errno)));
}

// Closes its descriptor at the end of the scope. In acquire that keeps the folder open through
// every connect and bind that uses the address.
struct OwnedFd {
  int fd = -1;
  OwnedFd() = default;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
};

// A path too long for a socket address is reached through its folder's
// descriptor under /proc/self/fd, which `folder` keeps open while the address
// is in use.
Resultado<sockaddr_un> socket_address(const std::filesystem::path& path, OwnedFd& folder) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string text = path.string();
  // The text needs room for its closing zero byte, so a path as long as sun_path already counts as
  // too long. Through descriptor 5 the address becomes /proc/self/fd/5/morvik.sock, 27 bytes
  // however deep the folder is.
  if (text.size() >= sizeof(address.sun_path)) {
    folder.fd = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0) return system_failure(path.parent_path().string());
    text = fmt::format("/proc/self/fd/{}/{}", folder.fd, path.filename().string());
  }
  if (text.size() >= sizeof(address.sun_path)) {
    errno = ENAMETOOLONG;
    return system_failure(path.string());
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a peer that has gone away into a failed send instead of a SIGPIPE, which
    // would end the process. A send may take only part of the data, hence the loop.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until the peer closes its side, within `timeout_ms` per wait.
std::optional<std::string> read_to_end(int fd, int timeout_ms, std::size_t limit) {
  std::string out;
  char buffer[4096];
  for (;;) {
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    // Zero means the wait timed out. Null stands for a timeout, an error or more than `limit`
    // bytes; a peer that closes without sending gives an empty string instead.
    if (ready <= 0) return std::nullopt;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > limit) return std::nullopt;
  }
}

// Sends the launch to the running instance and waits for its acknowledgement.
bool hand_over(const sockaddr_un& address, const std::string& message) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool delivered = false;
  // Shutting down the sending side is what ends read_to_end in the running instance; the receiving
  // side stays open for the acknowledgement. A connection closed without an "ok" counts as not
  // delivered, and acquire tries again.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && write_all(fd, message) &&
      ::shutdown(fd, SHUT_WR) == 0) {
    const auto ack = read_to_end(fd, kPeerReadTimeoutMs, 64);
    delivered = ack && *ack == "ok";
  }
  ::close(fd);
  return delivered;
}

// The kernel supplies the peer's user id, so it does not depend on anything the peer writes.
bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

}  // namespace

std::string encode_launch(const SecondLaunch& launch) {
  const nlohmann::json value = {{"args", launch.args}, {"cwd", launch.cwd}};
  // The `replace` handler substitutes bytes that are not valid UTF-8, which arguments and paths
  // may contain; the default handler would throw. The result looks like
  // {"args":["morvik"],"cwd":"/"}.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<SecondLaunch> decode_launch(std::string_view text) {
  // With exceptions off, a syntax error gives a discarded value, which is not an object and so
  // fails the next check. Both keys are confirmed before the const lookups, which need them to
  // exist.
  const auto value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_object() || !value.contains("args") || !value["args"].is_array() || !value.contains("cwd") ||
      !value["cwd"].is_string()) {
    return std::nullopt;
  }
  SecondLaunch launch;
  for (const auto& arg : value["args"]) {
    if (!arg.is_string()) return std::nullopt;
    launch.args.push_back(arg.get<std::string>());
  }
  launch.cwd = value["cwd"].get<std::string>();
  return launch;
}

std::optional<std::filesystem::path> single_instance_folder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr) {
    const std::filesystem::path folder(runtime);
    std::error_code error;
    if (folder.is_absolute() && std::filesystem::is_directory(folder, error)) return folder / "com.morvik.app";
  }
  return plataforma::pasta_de_dados();
}

Resultado<std::variant<SingleInstance::Primary, SingleInstance::HandedOver>> SingleInstance::acquire(
    const std::filesystem::path& folder, const SecondLaunch& self, Handler on_second) {
  std::error_code error;
  // The mode is set only when this call created the folder; an existing one keeps its mode.
  if (std::filesystem::create_directories(folder, error)) ::chmod(folder.c_str(), 0700);
  if (error) {
    errno = error.value();
    return system_failure(folder.string());
  }
  const auto lock_path = folder / kLockName;
  const auto socket_path = folder / kSocketName;
  OwnedFd socket_folder;
  const auto address = socket_address(socket_path, socket_folder);
  if (!address) return std::unexpected(address.error());

  const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) return system_failure(lock_path.string());

  const auto message = encode_launch(self);
  const auto deadline = std::chrono::steady_clock::now() + kHandOverDeadline;
  for (;;) {
    // The lock belongs to the open descriptor, so the kernel releases it when its holder exits,
    // even after a crash. O_CLOEXEC keeps programs started by this process from inheriting it.
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      ::close(lock_fd);
      return system_failure(lock_path.string());
    }
    // The holder may still be setting up its socket; keep trying until it
    // answers, or until it is gone and the lock is ours.
    if (hand_over(*address, message)) {
      ::close(lock_fd);
      return HandedOver{};
    }
    // Checked after a failed attempt, so at least one hand-over is tried; attempts are 50 ms
    // apart.
    if (std::chrono::steady_clock::now() > deadline) {
      ::close(lock_fd);
      errno = ETIMEDOUT;
      return system_failure(socket_path.string());
    }
    ::poll(nullptr, 0, 50);
  }

  ::unlink(socket_path.c_str());
  // The lock is held here, so a socket file already present was a leftover, and bind would fail
  // while it existed. The mode is set before listen, as no connection is accepted until then.
  const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd < 0 || ::bind(listen_fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::chmod(socket_path.c_str(), 0600) != 0 || ::listen(listen_fd, 8) != 0) {
    // The message is built before the descriptors are closed, because close may change errno.
    auto failure = system_failure(socket_path.string());
    if (listen_fd >= 0) ::close(listen_fd);
    ::close(lock_fd);
    return failure;
  }
  return Primary{std::unique_ptr<SingleInstance>(new SingleInstance(lock_fd, listen_fd, std::move(on_second)))};
}

SingleInstance::SingleInstance(int lock_fd, int listen_fd, Handler handler)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), wake_fd_(::eventfd(0, EFD_CLOEXEC)), handler_(std::move(handler)) {
  // Started in the body, once the descriptors and the handler that serve uses are in place.
  thread_ = std::thread([this] { run_thread_body("janela", "da instância única", [this] { serve(); }); });
}

SingleInstance::~SingleInstance() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_fd_, &one, sizeof one);
  // Waits for a handler call in progress, so the guard must not be destroyed from its own handler:
  // a thread cannot join itself. The lock is closed last, after the listening socket.
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_fd_);
  ::close(lock_fd_);
}

void SingleInstance::serve() {
  for (;;) {
    pollfd waiting[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(waiting, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Stopping comes before accepting, so connections still queued at shutdown get no "ok".
    if (waiting[1].revents != 0) return;
    const int peer = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) continue;
    std::optional<SecondLaunch> launch;
    if (same_user(peer)) {
      if (const auto text = read_to_end(peer, kPeerReadTimeoutMs, kMaxLaunchBytes)) launch = decode_launch(*text);
    }
    // The acknowledgement means the launch was read and decoded, not that the handler has
    // finished. The handler runs after the peer is closed, and the next connection waits until it
    // returns.
    if (launch) write_all(peer, "ok");
    ::close(peer);
    if (launch) handler_(std::move(*launch));
  }
}

}  // namespace morvik::janela
