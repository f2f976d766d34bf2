#pragma once
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace morvik::janela {

// The application's shared objects, one per type, kept for the life of the
// application: the set-up step registers them and every command, window
// event and thread of the application looks them up through the App.
class ManagedStates {
 public:
  // False, keeping the first, when an object of that type is registered already.
  template <class T>
  bool manage(std::shared_ptr<T> state) {
    std::lock_guard lock(mutex_);
    return states_.emplace(std::type_index(typeid(T)), std::move(state)).second;
  }

  // Null until one is registered.
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    const auto found = states_.find(std::type_index(typeid(T)));
    return found == states_.end() ? nullptr : std::static_pointer_cast<T>(found->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace morvik::janela
