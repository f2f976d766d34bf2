#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace morvik::test {

// A private D-Bus session bus: `dbus-daemon --session` started for the test
// and ended with it.
class SessionBus {
 public:
  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// The desktop's side of a bus (tests/fakes/dbus): a tray watcher with its
// host and a notification server, started on `bus` and ready on return.
class FakeDesktop {
 public:
  FakeDesktop(const SessionBus& bus, const std::vector<std::string>& options = {});
  ~FakeDesktop();
  FakeDesktop(const FakeDesktop&) = delete;
  FakeDesktop& operator=(const FakeDesktop&) = delete;

  // The tray host leaves; the watcher stays.
  void host_leaves();
  // The whole desktop side goes.
  void stop();

 private:
  pid_t pid_ = -1;
};

}  // namespace morvik::test
