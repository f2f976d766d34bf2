#include "core/git/palavras_do_comando.hpp"

#include <algorithm>
#include <cctype>

#include "core/base/idioma.hpp"

namespace morvik::git {
namespace {

bool ends_a_word(char c) {
  static constexpr std::string_view kBreaks = " \t\n;|&<>()";
  return kBreaks.find(c) != std::string_view::npos;
}

// bash, where it is sh, makes words of "{a,b}" and "{1..3}": a brace with
// a comma or ".." before its closing one and no blank between.
bool expands_braces(std::string_view from_brace) {
  const auto end = from_brace.find_first_of("} \t\n");
  if (end == std::string_view::npos || from_brace[end] != '}') return false;
  const auto inside = from_brace.substr(1, end - 1);
  return inside.find(',') != std::string_view::npos || inside.find("..") != std::string_view::npos;
}

bool is_pattern(char c) { return c == '*' || c == '?' || c == '['; }

// "$NAME", "${…}", "$1", "$@" and the like: sh puts the variable's value in
// its place.
bool expands_a_variable(char next) {
  return std::isalnum(static_cast<unsigned char>(next)) ||
         std::string_view("_{@*#?$!-").find(next) != std::string_view::npos;
}

// The shells that run the text given after -c as a command of its own.
bool is_a_shell(std::string_view word) {
  const auto slash = word.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? word : word.substr(slash + 1);
  static constexpr std::string_view kShells[] = {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash", "busybox"};
  return std::ranges::find(kShells, name) != std::end(kShells);
}

// A short option cluster holding "c" ("-c", "-ec").
bool runs_text(std::string_view word) {
  return word.size() > 1 && word.starts_with('-') && !word.starts_with("--") &&
         word.find('c') != std::string_view::npos;
}

// What in the words makes the files they name unknown before the command
// runs: a change of folder moves every path after it, and a shell's -c text
// is a command read only then.
Resultado<void> words_name_their_files(const std::vector<PalavraDoComando>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& text = words[i].texto;
    if (text == "cd" || text == "pushd" || text == "popd") {
      return falha(tr("o comando muda de pasta", "the command changes its folder"));
    }
    if (!is_a_shell(text)) continue;
    for (std::size_t j = i + 1; j < words.size() && words[j].texto.starts_with('-'); ++j) {
      if (runs_text(words[j].texto)) {
        return falha(tr("o comando roda um texto que o shell lê como outro comando",
                        "the command runs a text the shell reads as another command"));
      }
    }
  }
  return {};
}

// A word being read: its text, and its pattern while one character of it is
// a pattern.
struct Word {
  std::string text;
  std::string pattern;
  bool patterned = false;
  bool started = false;

  void literal(char c) {
    text += c;
    if (is_pattern(c) || c == '\\' || c == ']') pattern += '\\';
    pattern += c;
    started = true;
  }
  void wildcard(char c) {
    text += c;
    pattern += c;
    patterned = started = true;
  }
};

}  // namespace

// sh's quoting (single quotes, double quotes, backslashes) and its word
// breaks are undone here. What sh would put in place of a word ($(…), `…`,
// a variable's value) and bash's {a,b} cannot be named as files.
Resultado<std::vector<PalavraDoComando>> palavras_do_comando(std::string_view comando) {
  const auto unbound = [](const char* why_pt, const char* why_en) { return falha(tr(why_pt, why_en)); };
  std::vector<PalavraDoComando> words;
  Word word;
  const auto finish = [&] {
    if (word.started) words.push_back({.texto = word.text, .padrao = word.patterned ? word.pattern : ""});
    word = {};
  };
  enum class Quote { none, single, dual } quote = Quote::none;
  for (std::size_t i = 0; i < comando.size(); ++i) {
    const char c = comando[i];
    const char next = i + 1 < comando.size() ? comando[i + 1] : '\0';
    if (quote == Quote::single) {
      if (c == '\'') quote = Quote::none;
      else word.literal(c);
      continue;
    }
    if (c == '`' || (c == '$' && next == '(')) {
      return unbound("o comando roda o que outro comando escrever", "the command runs what another command prints");
    }
    if (c == '$' && expands_a_variable(next)) {
      return unbound("o comando toma um caminho de uma variável", "the command takes a path from a variable");
    }
    if (quote == Quote::dual) {
      if (c == '"') {
        quote = Quote::none;
      } else if (c == '\\' && std::string_view("$`\"\\\n").find(next) != std::string_view::npos && next != '\0') {
        if (next != '\n') word.literal(next);
        ++i;
      } else {
        word.literal(c);
      }
      continue;
    }
    if (c == '\'') {
      quote = Quote::single;
      word.started = true;
    } else if (c == '"') {
      quote = Quote::dual;
      word.started = true;
    } else if (c == '\\') {
      if (next != '\n' && next != '\0') word.literal(next);
      ++i;
    } else if (c == '{' && (i == 0 || comando[i - 1] != '$') && expands_braces(comando.substr(i))) {
      return unbound("o comando tem uma expansão de chaves", "the command holds a brace expansion");
    } else if (ends_a_word(c)) {
      finish();
    } else if (is_pattern(c)) {
      word.wildcard(c);
    } else {
      word.literal(c);
    }
  }
  if (quote != Quote::none) return unbound("o comando tem aspas sem fim", "the command holds an unclosed quote");
  finish();
  if (auto told = words_name_their_files(words); !told) return std::unexpected(told.error());
  return words;
}

}  // namespace morvik::git
