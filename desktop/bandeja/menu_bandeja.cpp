/*
 * Turns the limits list into the tray menu's entries and the icon's tooltip. Each provider with a
 * meter gives a header, at most one status line, its windows and a separator; the age of the
 * newest reading and the fixed actions close the menu. Texts are picked by `tr` as each line is
 * built, so a change of language shows the next time the menu is built. Nothing is kept between
 * calls.
 */
#include "desktop/bandeja/menu_bandeja.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/base/idioma.hpp"
#include "core/base/utf8_prefix.hpp"
#include "core/usage/textos_limites.hpp"

namespace morvik::bandeja {
namespace {

using janela::TrayMenuItem;
using Tipo = usage::EstadoMedidor::Tipo;

std::string com_nome(const char* pt, const char* en, const std::string& nome) {
  // The pattern is picked at run time, so fmt cannot check it while compiling; each language's
  // text must hold a single `{}` for the name.
  return fmt::format(fmt::runtime(tr(pt, en)), nome);
}

// Empty means that no line is needed, because the provider's windows already tell enough. A failed
// reading stays silent when older windows remain, unless the screen was not recognized.
std::optional<std::string> linha_de_estado(const usage::LimiteProvedor& p) {
  const bool sem_janelas = p.janelas.empty();
  switch (p.estado.tipo) {
    case Tipo::ok:
      if (sem_janelas) return std::string(tr("sem uso recente", "no recent usage"));
      return std::nullopt;
    case Tipo::deslogada: return com_nome("Entre no {} para ver o uso", "Sign in to {} to see usage", p.nome);
    case Tipo::nao_instalado: return com_nome("{} não encontrado", "{} not found", p.nome);
    case Tipo::pasta_nao_confiavel:
      return com_nome("Confirme a pasta do medidor no {} uma vez", "Confirm the meter's folder in {} once", p.nome);
    case Tipo::falhou:
      if (p.estado.tela_desconhecida) return std::string(tr("Não consegui ler o /usage", "Couldn't read /usage"));
      if (sem_janelas) {
        return com_nome("O {} não respondeu ao /usage; tento de novo em instantes",
                        "{} didn't respond to /usage; trying again shortly", p.nome);
      }
      return std::nullopt;
    case Tipo::sem_medidor: return std::nullopt;
    case Tipo::sem_limites:
      return std::string(tr("Esta conta não tem limites de plano", "This account has no plan limits"));
  }
  return std::nullopt;
}

// A value that is not a number shows 0.
long long inteiro(double v, bool arredondar) {
  // Converting NaN or an infinity to an integer is undefined behaviour, so they are caught before
  // the cast.
  if (!std::isfinite(v)) return 0;
  return static_cast<long long>(arredondar ? std::round(v) : std::trunc(v));
}

std::string linha_de_janela(const usage::JanelaUso& j, bool desatualizada) {
  std::string linha = fmt::format("{}: {}%", j.rotulo, inteiro(j.usado_pct, false));
  // No use since the renewal wins over a renewal time, so a line carries one of the two at most.
  if (j.sem_uso_desde_renovacao) {
    linha += fmt::format(" · {}", tr("renovou · sem uso desde então", "renewed · no use since"));
  } else if (j.renova_em) {
    linha += fmt::format(" · {}", com_nome("renova em {}", "resets in {}", *j.renova_em));
  }
  if (desatualizada) linha += fmt::format(" · {}", tr("desatualizada", "outdated"));
  return linha;
}

}  // namespace

std::vector<TrayMenuItem> tray_usage_menu(const std::vector<usage::LimiteProvedor>& lista, std::int64_t agora) {
  std::vector<TrayMenuItem> menu;
  const auto info = [&menu](std::string texto) {
    // The size is read before the entry is added, so the number is its index and separators count
    // too: after five entries comes "texto-5".
    menu.push_back({TrayMenuItem::Kind::info, fmt::format("texto-{}", menu.size()), std::move(texto)});
  };
  const auto separador = [&menu] { menu.push_back({TrayMenuItem::Kind::separator, {}, {}}); };
  const auto acao = [&menu](const char* id, const char* pt, const char* en) {
    menu.push_back({TrayMenuItem::Kind::action, id, tr(pt, en)});
  };

  std::int64_t mais_recente = 0;
  for (const auto& p : lista) {
    // Skipped before `lido_em` is looked at, so a provider without a meter does not affect the
    // reading age either.
    if (p.estado.tipo == Tipo::sem_medidor) continue;
    info(p.plano ? fmt::format("{} · {}", p.nome, *p.plano) : p.nome);
    if (auto estado = linha_de_estado(p)) info(std::move(*estado));
    for (const auto& j : p.janelas) {
      info(linha_de_janela(j, p.desatualizada));
      if (j.ritmo) info(*j.ritmo);
    }
    separador();
    if (p.lido_em > 0) mais_recente = std::max(mais_recente, p.lido_em);
  }
  // A reading later than `agora`, as after a clock change, counts as zero seconds old.
  info(mais_recente > 0 ? fmt::format(fmt::runtime(tr("lido há {}", "read {} ago")),
                                      usage::texto_duracao(std::max<std::int64_t>(0, agora - mais_recente)))
                        : std::string(tr("sem leitura", "no reading")));
  separador();
  acao(kAtualizar, "Atualizar", "Refresh");
  acao(kAbrir, "Abrir Morvik", "Open Morvik");
  acao(kPreferencias, "Preferências…", "Settings…");
  separador();
  acao(kSair, "Sair do Morvik", "Quit Morvik");
  return menu;
}

std::string texto_dica_bandeja(const std::vector<usage::LimiteProvedor>& lista) {
  std::string dica = "Morvik";
  for (const auto& p : lista) {
    if (!p.restante_pct_apertado) continue;
    // Rounded, where the menu truncates: 57.1 left is 42.9 used and shows 43% here but 42% in a
    // window line.
    dica += fmt::format(" · {} {}%", p.nome, inteiro(100 - *p.restante_pct_apertado, true));
  }
  // Counted in code points, so a multi-byte letter is not split. An unchanged size means that the
  // text fits; otherwise 126 plus the ellipsis make 127.
  if (first_code_points(dica, 127).size() == dica.size()) return dica;
  return std::string(first_code_points(dica, 126)) + "…";
}

}  // namespace morvik::bandeja
