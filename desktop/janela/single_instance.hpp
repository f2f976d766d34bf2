#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/base/erro.hpp"

namespace morvik::janela {

// What a second launch hands to the running instance.
struct SecondLaunch {
  std::vector<std::string> args;
  std::string cwd;
};

// One running desktop instance per user: the first launch takes an exclusive
// lock on a file and listens on a Unix socket beside it; a later launch finds
// the lock taken and sends its arguments over the socket instead.
class SingleInstance {
 public:
  using Handler = std::function<void(SecondLaunch)>;

  // This process is the running instance; `on_second` is called on the
  // guard's own thread for every later launch, until the guard is dropped.
  struct Primary {
    std::unique_ptr<SingleInstance> guard;
  };
  // Another instance runs and has been handed this launch.
  struct HandedOver {};

  // `folder` holds the lock and the socket; it is created (mode 0700) when missing.
  static Resultado<std::variant<Primary, HandedOver>> acquire(const std::filesystem::path& folder,
                                                              const SecondLaunch& self, Handler on_second);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance(int lock_fd, int listen_fd, Handler handler);
  void serve();

  int lock_fd_;
  int listen_fd_;
  int wake_fd_;
  Handler handler_;
  std::thread thread_;
};

// $XDG_RUNTIME_DIR/com.morvik.app when that is an absolute folder, else the data folder.
std::optional<std::filesystem::path> single_instance_folder();

// The wire form of a launch, and back.
std::string encode_launch(const SecondLaunch& launch);
std::optional<SecondLaunch> decode_launch(std::string_view text);

}  // namespace morvik::janela
