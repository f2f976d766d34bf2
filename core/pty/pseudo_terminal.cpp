#include "core/pty/pseudo_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace morvik::pty {
namespace {

// After the master closed, output still buffered is drained until the slave
// hangs up, or until the stream stays quiet this long (a grandchild that kept
// the slave open and prints nothing), or at most for the drain limit (one that
// keeps printing).
constexpr std::chrono::milliseconds kDrainQuiet{100};
constexpr std::chrono::milliseconds kDrainLimit{1000};

Resultado<UniqueFd> duplicate(int fd) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::unexpected(system_error(errno));
  return UniqueFd(copy);
}

}  // namespace

Erro system_error(int error_number) { return Erro{std::generic_category().message(error_number)}; }

CloseSignal::CloseSignal() : event_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void CloseSignal::raise() const {
  raised_.store(true, std::memory_order_release);
  const std::uint64_t one = 1;
  (void)!::write(event_.get(), &one, sizeof one);
}

Resultado<std::size_t> PtyWriter::write_some(std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd_.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) break;
      return std::unexpected(system_error(errno));
    }
    written += static_cast<std::size_t>(n);
  }
  return written;
}

Resultado<void> PtyWriter::write_all(std::string_view bytes) {
  while (true) {
    auto written = write_some(bytes);
    if (!written) return std::unexpected(written.error());
    bytes.remove_prefix(*written);
    if (bytes.empty()) return {};
    // The master is non-blocking: wait for room, for the hang-up the next
    // write reports, or for the master's close, after which a child that
    // never reads would hold us for good.
    if (closed_->raised()) return std::unexpected(system_error(EIO));
    pollfd fds[2] = {{fd_.get(), POLLOUT, 0}, {closed_->fd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return std::unexpected(system_error(errno));
  }
}

std::optional<std::size_t> PtyReader::read(char* buffer, std::size_t size,
                                           std::optional<std::chrono::milliseconds> wait) {
  using Clock = std::chrono::steady_clock;
  const std::optional<Clock::time_point> give_up = wait ? std::optional(Clock::now() + *wait) : std::nullopt;
  while (true) {
    // A stream that keeps flowing is read without a poll per read, so the
    // close is seen here too, and the drain limit holds for one that never
    // pauses.
    if (!draining_ && closed_->raised()) start_draining();
    if (draining_ && Clock::now() >= drain_deadline_) return 0;
    const ssize_t n = ::read(fd_.get(), buffer, size);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) return 0;  // EIO: every slave descriptor is closed

    const auto now = Clock::now();
    std::optional<Clock::time_point> until = give_up;
    bool drain_ends = false;  // the timeout is the drain's, not the caller's
    if (draining_) {
      const auto quiet = std::min(drain_deadline_, now + kDrainQuiet);
      if (!until || quiet <= *until) {
        until = quiet;
        drain_ends = true;
      }
    }
    const int timeout =
        until ? static_cast<int>(
                    std::chrono::ceil<std::chrono::milliseconds>(std::max(*until - now, Clock::duration{})).count())
              : -1;
    pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {closed_->fd(), POLLIN, 0}};
    const int ready = poll(fds, draining_ ? 1 : 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (ready == 0) {
      if (drain_ends) return 0;  // quiet while draining
      return std::nullopt;
    }
    if (!draining_ && fds[1].revents != 0) start_draining();
  }
}

void PtyReader::start_draining() {
  draining_ = true;
  drain_deadline_ = std::chrono::steady_clock::now() + kDrainLimit;
}

PtyMaster::~PtyMaster() {
  closed_->raise();
  fd_.reset();
}

std::optional<std::size_t> PtyMaster::unread_input() const {
  // The input queue belongs to the slave side; a descriptor of our own onto it
  // is opened for the question only, so it never holds the terminal open.
  const int slave = ioctl(fd_.get(), TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (slave < 0) return std::nullopt;
  const UniqueFd held(slave);
  // What was just written waits in the kernel's buffer until a worker hands it
  // to the line discipline, and FIONREAD counts only what got there: a poll of
  // the slave with nothing there yet hands it over first.
  pollfd wait{slave, POLLIN, 0};
  (void)poll(&wait, 1, 0);
  int count = 0;
  if (ioctl(slave, FIONREAD, &count) < 0 || count < 0) return std::nullopt;
  return static_cast<std::size_t>(count);
}

Resultado<void> PtyMaster::resize(std::uint16_t rows, std::uint16_t cols) {
  winsize size{};
  size.ws_row = rows;
  size.ws_col = cols;
  if (ioctl(fd_.get(), TIOCSWINSZ, &size) < 0) return std::unexpected(system_error(errno));
  return {};
}

Resultado<PtyReader> PtyMaster::clone_reader() const {
  auto fd = duplicate(fd_.get());
  if (!fd) return std::unexpected(fd.error());
  return PtyReader(std::move(*fd), closed_);
}

Resultado<PtyWriter> PtyMaster::take_writer() const {
  auto fd = duplicate(fd_.get());
  if (!fd) return std::unexpected(fd.error());
  return PtyWriter(std::move(*fd), closed_);
}

Resultado<PtyPair> open_pty(std::uint16_t rows, std::uint16_t cols) {
  auto closed = std::make_shared<const CloseSignal>();
  if (!closed->ok()) return std::unexpected(system_error(errno));
  // Non-blocking, for every descriptor cloned from it shares the flag: the
  // reader polls only once the terminal has nothing more to give, and the
  // writer waits for room itself. The slave, the child's side, blocks.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master < 0) return std::unexpected(system_error(errno));
  UniqueFd master_fd(master);
  if (grantpt(master) < 0 || unlockpt(master) < 0) return std::unexpected(system_error(errno));
  // TIOCGPTPEER opens the slave without a path lookup another process could race.
  const int slave = ioctl(master, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return std::unexpected(system_error(errno));
  PtyPair pair{std::make_unique<PtyMaster>(std::move(master_fd), std::move(closed)), UniqueFd(slave)};
  if (auto sized = pair.master->resize(rows, cols); !sized) return std::unexpected(sized.error());
  return pair;
}

}  // namespace morvik::pty
