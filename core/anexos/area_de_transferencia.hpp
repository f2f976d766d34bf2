#pragma once
// What the clipboard holds to attach: copied files, a picture, or nothing.
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace morvik::anexos {

namespace clipboard {
struct Files {
  std::vector<std::filesystem::path> paths;  // possibly empty, in the clipboard's order
};
struct Image {
  std::string png;  // the bytes of a PNG file
};
struct Nothing {};
}  // namespace clipboard
using ClipboardContent = std::variant<clipboard::Files, clipboard::Image, clipboard::Nothing>;

// Reads the clipboard; never fails: what cannot be read is `Nothing`. Files
// come before text, and text (copied words are not an attachment) before a
// picture, so a picture copied beside its text gives `Nothing`.
class ClipboardSource {
 public:
  virtual ~ClipboardSource() = default;
  virtual ClipboardContent read() = 0;
};

}  // namespace morvik::anexos
