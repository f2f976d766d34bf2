#include "core/pty/tela.hpp"

#include <vterm.h>

#include <algorithm>

#include "core/base/utf8.hpp"

namespace morvik::pty {
namespace {

// Replies the emulator would send back (device attributes, cursor reports) go
// nowhere: a rendered screen has no program listening.
void discard_output(const char*, size_t, void*) {}

// The right half of a wide character holds this marker instead of a character.
constexpr std::uint32_t kWideContinuation = 0xFFFFFFFFu;

int follow_alternate_screen(VTermProp prop, VTermValue* value, void* alternate) {
  if (prop == VTERM_PROP_ALTSCREEN) *static_cast<bool*>(alternate) = value->boolean != 0;
  return 1;
}

const VTermScreenCallbacks& screen_callbacks() {
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks set{};
    set.settermprop = follow_alternate_screen;
    return set;
  }();
  return callbacks;
}

bool cell_drawn(const VTermScreenCell& cell) {
  if (cell.chars[0] == kWideContinuation) return false;
  return (cell.chars[0] != 0 && cell.chars[0] != ' ') || !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) || cell.attrs.reverse;
}

}  // namespace

void TelaTerminal::VTermFree::operator()(VTerm* vt) const { vterm_free(vt); }

TelaTerminal::TelaTerminal(std::uint16_t cols, std::uint16_t rows)
    : cols_(std::max<int>(cols, 1)), rows_(std::max<int>(rows, 1)) {
  vt_.reset(vterm_new(rows_, cols_));
  vterm_set_utf8(vt_.get(), 1);
  vterm_output_set_callback(vt_.get(), discard_output, nullptr);
  VTermScreen* screen = vterm_obtain_screen(vt_.get());
  vterm_screen_set_callbacks(screen, &screen_callbacks(), &alternate_);
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);
}

TelaTerminal::~TelaTerminal() = default;

void TelaTerminal::feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_.get(), bytes.data(), bytes.size());
}

void TelaTerminal::resize(std::uint16_t cols, std::uint16_t rows) {
  cols_ = std::max<int>(cols, 1);
  rows_ = std::max<int>(rows, 1);
  vterm_set_size(vt_.get(), rows_, cols_);
}

int TelaTerminal::cursor_row() const {
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &cursor);
  return cursor.row;
}

int TelaTerminal::lowest_drawn_row() const {
  VTermScreen* screen = vterm_obtain_screen(vt_.get());
  for (int row = rows_ - 1; row >= 0; --row) {
    for (int col = 0; col < cols_; ++col) {
      VTermScreenCell cell{};
      if (vterm_screen_get_cell(screen, VTermPos{row, col}, &cell) && cell_drawn(cell)) return row;
    }
  }
  return -1;
}

std::string TelaTerminal::texto() const {
  VTermScreen* screen = vterm_obtain_screen(vt_.get());
  std::string text;
  for (int row = 0; row < rows_; ++row) {
    std::string line;
    std::size_t kept = 0;  // length of `line` up to its last non-blank cell
    for (int col = 0; col < cols_; ++col) {
      VTermScreenCell cell{};
      if (!vterm_screen_get_cell(screen, VTermPos{row, col}, &cell)) continue;
      if (cell.chars[0] == kWideContinuation) continue;
      if (cell.chars[0] == 0) {
        line += ' ';
        continue;
      }
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
        append_utf8(line, static_cast<char32_t>(cell.chars[i]));
      // Programs often erase by printing blanks; those count as empty too.
      if (cell.chars[0] != ' ') kept = line.size();
    }
    line.resize(kept);
    text += line;
    text += '\n';
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string texto_da_tela(std::string_view bytes, std::uint16_t cols, std::uint16_t rows) {
  TelaTerminal tela(cols, rows);
  tela.feed(bytes);
  return tela.texto();
}

}  // namespace morvik::pty
