#include "core/agents/screen_prompt.hpp"
#include "core/agents/text_lines.hpp"

#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <vector>

#include "core/base/idioma.hpp"

namespace morvik::agents {
namespace {

constexpr std::size_t kScreenLines = 20;

std::string lower_case(std::string_view text) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

}  // namespace

std::optional<std::string> detect_agent_prompt(std::string_view screen) {
  const auto lines = text_lines(screen);
  const std::size_t first = lines.size() > kScreenLines ? lines.size() - kScreenLines : 0;
  std::string joined;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) joined += '\n';
    joined += lines[i];
  }
  const std::string text = lower_case(joined);
  const auto has = [&text](std::string_view phrase) { return text.find(phrase) != std::string::npos; };
  if (has("need review before they can run")) return "hooks";
  // Claude Code asks "Quick safety check: ... ❯ No, exit / Yes, I trust this
  // folder"; Codex "Trust this folder? ... › 1. Trust and continue".
  if (has("do you trust") || has("quick safety check") || has("i trust this folder") || has("trust this folder?") ||
      has("trust and continue")) {
    return "confiança";
  }
  if (has("update available") && has("skip until next version")) return "atualização";
  // A first start with no account: Claude Code's style choice before its
  // "Select login method:", and the code its browser sign-in asks for;
  // Codex's "Choose how you want to use Codex." and its wait for the browser.
  if (has("choose the text style that looks best with your terminal") || has("select login method") ||
      has("paste code here if prompted") || has("choose how you want to use codex") ||
      has("finish signing in via your browser")) {
    return "entrar";
  }
  // Claude Code's first start with a key in the environment ("Do you want to
  // use this API key?") and in bypass mode ("... Bypass Permissions mode ...
  // Yes, I accept"): menus that would take typed text as their choice.
  if (has("do you want to use this api key") || (has("bypass permissions mode") && has("yes, i accept"))) {
    return "permissão";
  }
  return std::nullopt;
}

std::string confirmation_before_request_text() {
  return tr("o agente pediu uma confirmação antes do pedido — responda no terminal",
            "the agent asked for a confirmation before the request — answer in the terminal");
}

}  // namespace morvik::agents
