/*
 * Replaces personal details in a text by passing the whole string through one small function per
 * kind of detail, each returning a new string. The order matters: paths below the home folder
 * shrink to ~ first, so the general user-folder pass finds only what is left, and the bare user
 * name goes last, when paths and addresses that hold it are already gone. Matching works on single
 * bytes with ASCII classes, so a byte of an accented letter ends a word or an address.
 */
#include "core/diagnostico/redacao.hpp"

#include <array>
#include <cstdlib>
#include <vector>

#include "core/base/ascii.hpp"
#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"

namespace morvik::diagnostico {
namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_word(char c) { return is_letter(c) || is_digit(c) || c == '_'; }
bool is_local_part(char c) {
  return is_letter(c) || is_digit(c) || std::string_view("._%+-").find(c) != std::string_view::npos;
}
bool is_domain(char c) { return is_letter(c) || is_digit(c) || c == '.' || c == '-'; }
// Blank, line feed, quotes, separators, closing brackets and some punctuation end a folder name. A
// tab does not, so a name runs on across it.
bool ends_user_folder(char c) { return std::string_view("\n \"'),/:;\\]}").find(c) != std::string_view::npos; }

// Scans the original text only, so a replacement that contains `what` is not replaced again.
// `what` must not be empty: the search would find the same place forever. The callers append a
// separator, which ensures that.
std::string replace_all(std::string_view text, std::string_view what, std::string_view with) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(what, from)) != std::string_view::npos; from = at + what.size()) {
    out.append(text.substr(from, at - from)).append(with);
  }
  out.append(text.substr(from));
  return out;
}

std::string redact_home(std::string text, std::string_view home) {
  while (!home.empty() && home.back() == '\\') home.remove_suffix(1);
  while (!home.empty() && home.back() == '/') home.remove_suffix(1);
  // A home of "/" is trimmed to nothing, and a single byte would match all over the text, so
  // neither is replaced.
  if (home.size() < 2) return text;
  const std::string folder(home);
  // The separator is part of the match, so the home /home/ana leaves /home/anabela/x alone.
  text = replace_all(text, folder + "/", "~/");
  text = replace_all(text, folder + "\\", "~\\");
  // At the very end of the text no separator follows, so the replacements above cannot catch the
  // home there.
  if (text.ends_with(folder)) text.replace(text.size() - folder.size(), folder.size(), "~");
  // A home with backslashes may also be written with forward slashes: C:\Users\ana is searched
  // again as C:/Users/ana/.
  std::string forward = folder;
  for (char& c : forward) {
    if (c == '\\') c = '/';
  }
  if (forward != folder) text = replace_all(text, forward + "/", "~/");
  return text;
}

std::string redact_user_folders(std::string text, std::string_view placeholder) {
  static constexpr std::array<std::string_view, 9> kPrefixes = {
      "/Users/", "\\Users\\", "/home/", "/USERS/", "\\USERS\\", "/users/", "\\users\\", "/HOME/", "\\HOME\\"};
  for (std::string_view prefix : kPrefixes) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(prefix, from)) != std::string::npos;) {
      // Only the name goes; prefix and rest stay. In "/home/bob/src" the prefix ends at 6 and the
      // name at 9, which gives "/home/", the placeholder, then "/src". An empty name gets the
      // placeholder too.
      std::size_t name_end = at + prefix.size();
      while (name_end < text.size() && !ends_user_folder(text[name_end])) ++name_end;
      out.append(text, from, at + prefix.size() - from).append(placeholder);
      from = name_end;
    }
    out.append(text, from);
    text = std::move(out);
  }
  return text;
}

// Starts at each @ and grows outwards over the characters allowed on either side. The spans are
// collected first and replaced in one go, so positions stay valid while searching.
std::string redact_emails(const std::string& text, std::string_view placeholder) {
  struct Span {
    std::size_t begin, end;
  };
  std::vector<Span> spans;
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
    std::size_t begin = at;
    while (begin > 0 && is_local_part(text[begin - 1])) --begin;
    if (begin == at) continue;
    std::size_t end = at + 1;
    while (end < text.size() && is_domain(text[end])) ++end;
    while (end > at + 1 && text[end - 1] == '.') --end;
    const std::string_view domain(text.data() + at + 1, end - at - 1);
    const auto last_dot = domain.rfind('.');
    // An empty domain has no dot either, so front() is not reached for it.
    if (last_dot == std::string_view::npos || domain.front() == '.') continue;
    const std::string_view last_label = domain.substr(last_dot + 1);
    if (last_label.size() < 2) continue;
    bool letters_only = true;
    for (char c : last_label) letters_only = letters_only && is_letter(c);
    if (letters_only) spans.push_back({begin, end});
  }
  std::string out;
  std::size_t from = 0;
  for (const Span& span : spans) {
    if (span.begin < from) continue;
    out.append(text, from, span.begin - from).append(placeholder);
    from = span.end;
  }
  out.append(text, from);
  return out;
}

std::string redact_tokens(const std::string& text, std::string_view placeholder) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_word(text[i])) {
      out += text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_word(text[end])) ++end;
    // Length is the only test. A hyphen ends a run, so a UUID splits into parts of at most 12
    // characters and stays.
    if (end - i >= 32) {
      out.append(placeholder);
    } else {
      out.append(text, i, end - i);
    }
    i = end;
  }
  return out;
}

std::string redact_user_name(const std::string& text, std::string_view user, std::string_view placeholder) {
  if (user.size() < 3) return text;
  const std::string name = ascii_lowered(user);
  // The placeholder may already stand in the text from the user-folder pass. Replacing a name
  // found inside it, such as "user" in "<user>", would nest one placeholder in another.
  if (ascii_lowered(placeholder).find(name) != std::string::npos) return text;
  // Positions found in the lowered copy are used on `text`, so lowering must keep the length in
  // bytes.
  const std::string lowered = ascii_lowered(text);
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = lowered.find(name); at != std::string::npos;) {
    const std::size_t after = at + name.size();
    const bool starts_word = at == 0 || !is_word(text[at - 1]);
    const bool ends_word = after == text.size() || !is_word(text[after]);
    if (starts_word && ends_word) {
      out.append(text, copied, at - copied).append(placeholder);
      copied = after;
      at = lowered.find(name, after);
    } else {
      at = lowered.find(name, at + 1);
    }
  }
  out.append(text, copied);
  return out;
}

// A value that is not UTF-8 counts as unset, while an empty one is returned as it is.
std::optional<std::string> valid_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::string redact_private_data(std::string_view text, const std::optional<std::string>& home,
                                const std::optional<std::string>& user) {
  const std::string_view user_placeholder = tr(std::string_view("<usuario>"), std::string_view("<user>"));
  std::string out(text);
  if (home) out = redact_home(std::move(out), *home);
  out = redact_user_folders(std::move(out), user_placeholder);
  out = redact_emails(out, tr(std::string_view("<e-mail>"), std::string_view("<email>")));
  out = redact_tokens(out, tr(std::string_view("<oculto>"), std::string_view("<hidden>")));
  if (user) out = redact_user_name(out, *user, user_placeholder);
  return out;
}

std::optional<std::string> user_name_for_redaction(const std::optional<std::string>& home) {
  auto taken = valid_env("USER");
  if (!taken) taken = valid_env("USERNAME");
  if (taken && !taken->empty()) return taken;
  if (!home) return std::nullopt;
  const auto cut = home->find_last_of("/\\");
  return cut == std::string::npos ? *home : home->substr(cut + 1);
}

}  // namespace morvik::diagnostico
