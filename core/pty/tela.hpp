#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct VTerm;

namespace morvik::pty {

// A terminal-screen parser: feeds a terminal's output bytes into an emulated
// screen of a given size and renders what that screen shows as text. It keeps
// no scrollback of its own, and while a program uses the alternate screen that
// is the screen rendered. Not thread-safe: its owner guards it.
class TelaTerminal {
 public:
  TelaTerminal(std::uint16_t cols, std::uint16_t rows);  // each raised to at least 1
  ~TelaTerminal();
  TelaTerminal(const TelaTerminal&) = delete;
  TelaTerminal& operator=(const TelaTerminal&) = delete;

  void feed(std::string_view bytes);
  // A terminal's resize: the program in it does not redraw. Each raised to
  // at least 1.
  void resize(std::uint16_t cols, std::uint16_t rows);

  // The visible rows from top to bottom, each without its trailing empty or blank cells
  // and followed by a line break, with the line breaks at the very end removed.
  std::string texto() const;
  // The rows from the first that shows anything to the lowest that does, as
  // output that draws them again from the cursor on: each row's characters
  // with their colours and attributes, rows parted by CR LF, the attributes
  // reset at the end. Empty on a blank screen.
  std::string rows_as_output() const;
  // The cursor's row, 0 at the top.
  int cursor_row() const;
  // The lowest row that shows anything: a character other than a blank, a
  // background of its own or reverse video. -1 on a blank screen.
  int lowest_drawn_row() const;
  bool on_alternate_screen() const { return alternate_; }

 private:
  struct VTermFree {
    void operator()(VTerm* vt) const;
  };
  std::unique_ptr<VTerm, VTermFree> vt_;
  int cols_;
  int rows_;
  bool alternate_ = false;
};

// The text of the screen that `bytes` leave behind on a fresh screen of that
// size, as `TelaTerminal::texto` renders it.
std::string texto_da_tela(std::string_view bytes, std::uint16_t cols, std::uint16_t rows);

}  // namespace morvik::pty
