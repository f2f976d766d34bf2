/*
 * Starts the helper processes of a D-Bus test and ends them with their objects. SessionBus reads
 * the address its daemon prints, and FakeDesktop passes that address to its own child, so the bus
 * has to be built first.
 */
#include "tests/support/session_bus.hpp"

#include <csignal>
#include <stdexcept>

#include "tests/support/process.hpp"

namespace morvik::test {

SessionBus::SessionBus() {
  // Quiet: it complains of every limit it may not raise.
  pid_ = spawn_reading_line({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, address_, true);
  // The destructor does not run when a constructor throws, so the child has to be ended here.
  if (address_.empty()) {
    end_process(pid_);
    throw std::runtime_error("dbus-daemon gave no address");
  }
}

SessionBus::~SessionBus() { end_process(pid_); }

FakeDesktop::FakeDesktop(const SessionBus& bus, const std::vector<std::string>& options) {
  std::vector<std::string> argv{built_program("morvik-fake-sessao-dbus")};
  argv.insert(argv.end(), options.begin(), options.end());
  std::string ready;
  pid_ = spawn_reading_line(argv, {"DBUS_SESSION_BUS_ADDRESS=" + bus.address()}, ready);
  if (ready != "pronto") {
    end_process(pid_);
    throw std::runtime_error("the fake desktop did not start");
  }
}

FakeDesktop::~FakeDesktop() { stop(); }

void FakeDesktop::host_leaves() { kill(pid_, SIGUSR1); }

void FakeDesktop::stop() { end_process(pid_); }

}  // namespace morvik::test
