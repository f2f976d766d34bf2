#include "core/git/palavras_do_comando.hpp"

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
// breaks are undone here; "$VAR" is left as written, since what it holds is
// the user's environment and not the repository's. What sh would run in
// place of a word ($(…), `…`) and bash's {a,b} cannot be named as files.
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
  return words;
}

}  // namespace morvik::git
