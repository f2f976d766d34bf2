/*
 * Feeds terminal output to a libvterm emulator and reads the resulting cells back, either as plain
 * text or as output that draws them again. Feeding and resizing change the emulator, and the const
 * methods query its state at the time of the call. Whether the alternate screen is on is not
 * queried but tracked by a callback that fires while bytes are fed. Wide characters fill two
 * cells, so each walk over the cells has to skip the right half.
 */
#include "core/pty/tela.hpp"

#include <vterm.h>

#include <fmt/format.h>

#include <algorithm>

#include "core/base/utf8.hpp"

namespace morvik::pty {
namespace {

// Replies the emulator would send back (device attributes, cursor reports) go
// nowhere: a rendered screen has no program listening.
void discard_output(const char*, size_t, void*) {}

// The right half of a wide character holds this marker instead of a character.
constexpr std::uint32_t kWideContinuation = 0xFFFFFFFFu;

// The last argument is the address of alternate_, handed over at registration. The result 1 tells
// libvterm that the property was accepted.
int follow_alternate_screen(VTermProp prop, VTermValue* value, void* alternate) {
  if (prop == VTERM_PROP_ALTSCREEN) *static_cast<bool*>(alternate) = value->boolean != 0;
  return 1;
}

// libvterm keeps the pointer and not a copy, so the set has to live as long as any emulator.
const VTermScreenCallbacks& screen_callbacks() {
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks set{};
    set.settermprop = follow_alternate_screen;
    return set;
  }();
  return callbacks;
}

// A blank with its own background or reverse video is visible and so counts. The right half of a
// wide character does not, so for one in columns 4 and 5 last_drawn_col gives 4.
bool cell_drawn(const VTermScreenCell& cell) {
  if (cell.chars[0] == kWideContinuation) return false;
  return (cell.chars[0] != 0 && cell.chars[0] != ' ') || !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) || cell.attrs.reverse;
}

// The SGR parameters of a colour: `base` 30 for the foreground, 40 for the
// background.
std::string colour_parameters(const VTermColor& colour, int base) {
  if (VTERM_COLOR_IS_RGB(&colour)) {
    // An RGB foreground of 1, 2, 3 gives ;38;2;1;2;3.
    return fmt::format(";{};2;{};{};{}", base + 8, colour.rgb.red, colour.rgb.green, colour.rgb.blue);
  }
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return {};
  const int index = colour.indexed.idx;
  if (index < 8) return fmt::format(";{}", base + index);
  // The bright colours start 60 above the base: foreground index 9 gives 30 + 60 + 9 - 8 = 91.
  if (index < 16) return fmt::format(";{}", base + 60 + index - 8);
  return fmt::format(";{};5;{}", base + 8, index);
}

// The SGR sequence that sets a cell's colours and attributes from scratch.
std::string cell_pen(const VTermScreenCell& cell) {
  std::string parameters;
  if (cell.attrs.bold) parameters += ";1";
  if (cell.attrs.italic) parameters += ";3";
  if (cell.attrs.underline) parameters += ";4";
  if (cell.attrs.blink) parameters += ";5";
  if (cell.attrs.reverse) parameters += ";7";
  if (cell.attrs.strike) parameters += ";9";
  if (!VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) parameters += colour_parameters(cell.fg, 30);
  if (!VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) parameters += colour_parameters(cell.bg, 40);
  // The leading 0 clears what came before: bold with foreground index 1 gives ESC [0;1;31m. A cell
  // with nothing set gives exactly kPlainPen, so rows_as_output can compare pens as strings.
  return "\x1b[0" + parameters + "m";
}

constexpr std::string_view kPlainPen = "\x1b[0m";

int last_drawn_col(VTermScreen* screen, int row, int cols) {
  for (int col = cols - 1; col >= 0; --col) {
    VTermScreenCell cell{};
    if (vterm_screen_get_cell(screen, VTermPos{row, col}, &cell) && cell_drawn(cell)) return col;
  }
  return -1;
}

}  // namespace

void TelaTerminal::VTermFree::operator()(VTerm* vt) const { vterm_free(vt); }

TelaTerminal::TelaTerminal(std::uint16_t cols, std::uint16_t rows)
    : cols_(std::max<int>(cols, 1)), rows_(std::max<int>(rows, 1)) {
  // libvterm takes rows before columns, the reverse of this class's parameters.
  vt_.reset(vterm_new(rows_, cols_));
  vterm_set_utf8(vt_.get(), 1);
  vterm_output_set_callback(vt_.get(), discard_output, nullptr);
  VTermScreen* screen = vterm_obtain_screen(vt_.get());
  // The emulator now holds the address of alternate_, so the object must stay where it is for as
  // long as vt_ lives.
  vterm_screen_set_callbacks(screen, &screen_callbacks(), &alternate_);
  vterm_screen_enable_altscreen(screen, 1);
  // libvterm needs a reset before the screen is first used.
  vterm_screen_reset(screen, 1);
}

TelaTerminal::~TelaTerminal() = default;

void TelaTerminal::feed(std::string_view bytes) {
  // A sequence or UTF-8 character cut off at the end of the bytes stays pending in the emulator,
  // and the next feed completes it.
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
    if (last_drawn_col(screen, row, cols_) >= 0) return row;
  }
  return -1;
}

std::string TelaTerminal::rows_as_output() const {
  VTermScreen* screen = vterm_obtain_screen(vt_.get());
  const int lowest = lowest_drawn_row();
  // On a blank screen lowest is -1, so neither loop runs and the result is empty.
  int first = 0;
  while (first <= lowest && last_drawn_col(screen, first, cols_) < 0) ++first;
  std::string out;
  // Starting from the plain pen means an unstyled first cell emits no SGR, so the receiving
  // terminal must have its attributes reset beforehand.
  std::string pen(kPlainPen);
  for (int row = first; row <= lowest; ++row) {
    if (row > first) out += "\r\n";
    const int last = last_drawn_col(screen, row, cols_);
    for (int col = 0; col <= last; ++col) {
      VTermScreenCell cell{};
      if (!vterm_screen_get_cell(screen, VTermPos{row, col}, &cell)) continue;
      // The terminal that receives the wide character advances two columns by itself, so nothing
      // is written for its right half.
      if (cell.chars[0] == kWideContinuation) continue;
      if (auto wanted = cell_pen(cell); wanted != pen) {
        out += wanted;
        pen = std::move(wanted);
      }
      // An empty cell left of the last drawn one still has to take up its column.
      if (cell.chars[0] == 0) out += ' ';
      // A cell can hold a base character and combining ones; the list ends at a 0 or at the
      // array's limit.
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
        append_utf8(out, static_cast<char32_t>(cell.chars[i]));
    }
    // A colour left set would paint the rows a line break scrolls in.
    if (pen != kPlainPen) {
      out += kPlainPen;
      pen = kPlainPen;
    }
  }
  return out;
}

// Only characters count here: a coloured blank at the end of a row is dropped, while
// rows_as_output keeps it.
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
        // The blank is added but kept stays behind, so it survives only if a non-blank cell
        // follows: "ab" and two empty cells make a line of 4 with kept at 2.
        line += ' ';
        continue;
      }
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
        append_utf8(line, static_cast<char32_t>(cell.chars[i]));
      // Programs often erase by printing blanks; those count as empty too.
      if (cell.chars[0] != ' ') kept = line.size();
    }
    // kept is a byte length measured after a whole cell was appended, so the cut cannot split a
    // UTF-8 character.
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
