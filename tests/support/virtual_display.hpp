#pragma once
#include <string>

namespace morvik::test {

// An Xvfb server of its own for one test process, on the first free display
// number; stopped when dropped. `name()` is the value for DISPLAY.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& name() const { return name_; }

 private:
  int pid_ = -1;
  std::string name_;
};

}  // namespace morvik::test
