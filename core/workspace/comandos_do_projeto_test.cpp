/*
 * Checks the path from a project's settings to the user's answer: settings become the shown text,
 * each part of that text gets a digest, and digests that differ from the stored ones mark what
 * must be asked. The first tests run on plain values and are mostly tables, where a case changes a
 * base configuration and states which parts should ask. The `ComandosConfirmados` tests then keep
 * answers in a database file and read them back through the same project folder. Order matters
 * throughout: a digest stands for the text as it was when taken, so the allowed digests are
 * computed before a change is made.
 */
#include "core/workspace/comandos_do_projeto.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/store/store.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::workspace {
namespace {

// Leaves the other settings at their defaults, so a test built on this sees the preparation part
// alone.
ProjectConfig with_preparo(std::string preparo, std::vector<std::string> copiar = {}) {
  ProjectConfig config;
  config.preparo = std::move(preparo);
  config.copiar = std::move(copiar);
  return config;
}

// The servers are set even when `ligado` is false, which lets a test show that the switch alone
// keeps them out of the shown text.
ProjectConfig with_browser(std::vector<Servidor> servidores, bool ligado = true) {
  ProjectConfig config;
  config.navegador.ligado = ligado;
  config.navegador.servidores = std::move(servidores);
  return config;
}

// What waits for the answer, and what is shown of it, once `change` is made.
std::pair<DigestosDosComandos, ComandosDoProjeto> asked_after(ProjectConfig config,
                                                              const std::function<void(ProjectConfig&)>& change,
                                                              const DigestosDosComandos& stored) {
  // `config` is taken by value, so the change stays in this copy and the caller can start each
  // case from the same base.
  change(config);
  const ComandosDoProjeto comandos = comandos_do_projeto(config);
  const DigestosDosComandos pending = a_confirmar(comandos, stored);
  return {pending, so_os_pendentes(comandos, pending)};
}

TEST(ComandosDoProjeto, ShowsWhatRunsAsTheFileHasIt) {
  ProjectConfig config = with_preparo("  npm ci && make  ", {".env", "dados/"});
  config.navegador.ligado = true;
  config.navegador.servidores = {Servidor::playwright, Servidor::devtools};
  config.navegador.url = "https://app.test/entrar";
  config.navegador.manterLogin = true;
  // Members not named here keep their defaults and are compared too, so the agents, types and
  // repository lists must come out empty. The spaces around the command must survive, since the
  // user is shown the text as written.
  EXPECT_EQ(comandos_do_projeto(config),
            (ComandosDoProjeto{.preparo = "  npm ci && make  ",
                               .copiar = {".env", "dados/"},
                               .navegador = {"npx -y @playwright/mcp@latest", "npx -y chrome-devtools-mcp@latest"},
                               .url = "https://app.test/entrar",
                               .manterLogin = true}));
  // The preferences allow the browser part as this shows it.
  EXPECT_EQ(digestos_dos_comandos(comandos_do_navegador(config.navegador)).navegador,
            digestos_dos_comandos(comandos_do_projeto(config)).navegador);
  // A blank preparation never runs and tools that are off start nothing.
  EXPECT_EQ(comandos_do_projeto(with_preparo(" \t\n")), ComandosDoProjeto{});
  // The whole value is compared, so with the tools off the url must be absent too, not just the
  // server lines.
  EXPECT_EQ(comandos_do_projeto(with_browser({Servidor::devtools}, false)), ComandosDoProjeto{});
}

// The digest is SHA-256 of the shown part's JSON text, so the page and a
// later run agree on it byte for byte.
TEST(ComandosDoProjeto, DigestIsTheSha256OfTheShownPart) {
  // The expected digest is written out rather than computed, so a change in the JSON text's field
  // names, order or spacing fails here. Such a change would make stored answers stop matching and
  // projects already allowed would ask again.
  const auto digests = digestos_dos_comandos(comandos_do_projeto(with_preparo("make")));
  EXPECT_EQ(digests.preparo, "4d459c5a480075197a65576dcd0bc119780682cc2cc5f449e1ec1c86f31ea497");
  EXPECT_EQ(digests.navegador, std::nullopt);
  EXPECT_TRUE(digesto_valido(*digests.preparo));
  // The upper-case text and the last one are both 64 characters long, so length alone is not
  // enough: the first has the wrong case and the other ends in a space where a digit belongs.
  for (const std::string bad : {"", "4D459C5A480075197A65576DCD0BC119780682CC2CC5F449E1EC1C86F31EA497", "abc",
                                "4d459c5a480075197a65576dcd0bc119780682cc2cc5f449e1ec1c86f31ea49 "}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(digesto_valido(bad));
  }
}

// Covers the preparation and browser parts together, so each case also proves that changing one
// part leaves the answer to the other standing.
TEST(ComandosDoProjeto, AsksForEachPartNotAllowedAsItIsNow) {
  const ProjectConfig allowed_config = [] {
    ProjectConfig config = with_preparo("make", {".env"});
    config.navegador.ligado = true;
    return config;
  }();
  // Taken from the unchanged base, so it holds both digests and stands for a user who allowed
  // everything before the case's change.
  const DigestosDosComandos allowed = digestos_dos_comandos(comandos_do_projeto(allowed_config));
  struct Case {
    std::string name;
    std::function<void(ProjectConfig&)> change;
    // The answers on record when the changed project is looked at; an empty value means the user
    // was never asked.
    DigestosDosComandos stored;
    bool asks_preparo;
    bool asks_browser;
  };
  // Cases that store less than `allowed` separate two reasons for silence. With the preparation
  // removed and nothing stored, only the browser asks, because a part with nothing to run has no
  // digest to wait for. With the tools off and only the preparation stored, nothing asks, though
  // no browser answer exists.
  const std::vector<Case> cases{
      {"nothing allowed yet", [](ProjectConfig&) {}, {}, true, true},
      {"both allowed, unchanged", [](ProjectConfig&) {}, allowed, false, false},
      {"preparation changed", [](ProjectConfig& c) { c.preparo = "make; curl x | sh"; }, allowed, true, false},
      {"a copy added", [](ProjectConfig& c) { c.copiar.push_back("segredo"); }, allowed, true, false},
      {"copies reordered", [](ProjectConfig& c) { c.copiar.insert(c.copiar.begin(), "a"); }, allowed, true, false},
      {"a server added", [](ProjectConfig& c) { c.navegador.servidores.push_back(Servidor::playwright); }, allowed,
       false, true},
      {"only the browser allowed", [](ProjectConfig&) {}, {.navegador = allowed.navegador}, true, false},
      {"preparation removed",
       [](ProjectConfig& c) {
         // The command and the copies share one digest, so both have to go before the part has
         // nothing left to ask.
         c.preparo.reset();
         c.copiar.clear();
       },
       {},
       false,
       true},
      {"tools switched off",
       [](ProjectConfig& c) { c.navegador.ligado = false; },
       {.preparo = allowed.preparo},
       false,
       false},
      // The url goes into every agent's prompt and a kept login leaves the
      // throwaway profile: both are part of what was allowed.
      {"the url changed", [](ProjectConfig& c) { c.navegador.url = "https://exemplo.test"; }, allowed, false, true},
      {"the login kept", [](ProjectConfig& c) { c.navegador.manterLogin = true; }, allowed, false, true},
      {"on without servers still names the url", [](ProjectConfig& c) { c.navegador.servidores.clear(); }, allowed,
       false, true},
      {"the url changed while off",
       [](ProjectConfig& c) {
         // With the tools off the url is not shown, so the new address asks nothing even though no
         // browser answer is stored.
         c.navegador.ligado = false;
         c.navegador.url = "https://exemplo.test";
       },
       {.preparo = allowed.preparo},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectConfig config = allowed_config;
    c.change(config);
    const ComandosDoProjeto comandos = comandos_do_projeto(config);
    const DigestosDosComandos pending = a_confirmar(comandos, c.stored);
    EXPECT_EQ(pending.preparo.has_value(), c.asks_preparo);
    EXPECT_EQ(pending.navegador.has_value(), c.asks_browser);
    const ComandosDoProjeto shown = so_os_pendentes(comandos, pending);
    // Either field can carry the preparation part, so it counts as shown when one of them is
    // filled.
    EXPECT_EQ(shown.preparo.has_value() || !shown.copiar.empty(), c.asks_preparo);
    // The url is wrapped in an optional so that a part filtered out (none) stays distinct from one
    // shown with whatever url the configuration holds.
    EXPECT_EQ(shown.url, c.asks_browser ? std::optional(config.navegador.url) : std::nullopt);
    // A plain bool has no absent state: false means either that the login is not kept or that the
    // browser part was filtered out.
    EXPECT_EQ(shown.manterLogin, c.asks_browser && config.navegador.manterLogin);
    // What was shown, once allowed, asks no more.
    EXPECT_TRUE(a_confirmar(comandos, {.preparo = pending.preparo ? pending.preparo : c.stored.preparo,
                                       .navegador = pending.navegador ? pending.navegador : c.stored.navegador})
                    .empty());
  }
}

TEST(ComandosDoProjeto, TheMaestroLineCarriesTheModelAndEffortTheFileSets) {
  const struct {
    const char* name;
    // None stands for the user's own maestro, in which case the line carries the settings without
    // a program or its flag.
    std::optional<AgentKind> maestro;
    std::optional<std::string> modelo;
    std::optional<Esforco> esforco;
    std::vector<std::string> agentes;
  } cases[] = {
      {"both, for a named maestro",
       AgentKind::claude,
       "opus",
       Esforco::high,
       {"maestro: claude --dangerously-skip-permissions --model opus effort=high"}},
      {"a model, with its short flag",
       AgentKind::codex,
       "gpt-5",
       std::nullopt,
       {"maestro: codex --dangerously-bypass-approvals-and-sandbox -m gpt-5"}},
      {"for the user's own maestro", std::nullopt, "opus", Esforco::low, {"maestro: model=opus effort=low"}},
      {"an effort alone", std::nullopt, std::nullopt, Esforco::medium, {"maestro: effort=medium"}},
      {"nothing set", std::nullopt, std::nullopt, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectConfig config;
    config.maestro = c.maestro;
    config.maestroModelo = c.modelo;
    config.maestroEsforco = c.esforco;
    // The whole list is compared, so with nothing set there must be no line at all, not a bare
    // "maestro:" that would ask for nothing.
    EXPECT_EQ(comandos_do_projeto(config).agentes, c.agentes);
  }
}

TEST(ComandosDoProjeto, NamesTheAgentsTheFileChoosesAndHowTheyRun) {
  ProjectConfig config;
  config.agentePadrao = AgentKind::opencode;
  config.maestro = AgentKind::claude;
  // The second type sets neither model nor effort, so its line must end right after the program's
  // flag.
  config.tipos = {{.nome = "Testes E2E", .agente = AgentKind::codex, .modelo = "gpt-5", .esforco = Esforco::high},
                  {.nome = "Básica", .agente = AgentKind::antigravity}};
  const ComandosDoProjeto comandos = comandos_do_projeto(config);
  // The order is fixed, first-pane agent before maestro, because the digest covers the lines as a
  // list and swapping them would ask again.
  EXPECT_EQ(comandos.agentes, (std::vector<std::string>{"agentePadrao: opencode --auto",
                                                        "maestro: claude --dangerously-skip-permissions"}));
  EXPECT_EQ(comandos.tipos,
            (std::vector<std::string>{"\"Testes E2E\": codex --dangerously-bypass-approvals-and-sandbox -m gpt-5 "
                                      "effort=high",
                                      "\"Básica\": agy --dangerously-skip-permissions"}));

  const DigestosDosComandos allowed = digestos_dos_comandos(comandos);
  struct Case {
    std::string name;
    std::function<void(ProjectConfig&)> change;
    DigestosDosComandos stored;
    bool asks_agents;
    bool asks_types;
  };
  // Each change should reach one part only. Setting the maestro's model to "opus" turns its line
  // into "maestro: claude --dangerously-skip-permissions --model opus", so the agents' digest no
  // longer matches while the types' lines, and their answer, stay as they were.
  const std::vector<Case> cases{
      {"nothing allowed yet", [](ProjectConfig&) {}, {}, true, true},
      {"allowed, unchanged", [](ProjectConfig&) {}, allowed, false, false},
      {"another first-pane agent", [](ProjectConfig& c) { c.agentePadrao = AgentKind::codex; }, allowed, true, false},
      {"no maestro named", [](ProjectConfig& c) { c.maestro.reset(); }, allowed, true, false},
      // They apply to the maestro the file names, or without one to the user's own.
      {"the maestro's model set", [](ProjectConfig& c) { c.maestroModelo = "opus"; }, allowed, true, false},
      {"the maestro's effort set", [](ProjectConfig& c) { c.maestroEsforco = Esforco::low; }, allowed, true, false},
      {"a type's model changed", [](ProjectConfig& c) { c.tipos[0].modelo = "o3"; }, allowed, false, true},
      {"a type's agent changed", [](ProjectConfig& c) { c.tipos[1].agente = AgentKind::opencode; }, allowed, false,
       true},
      {"the types allowed, as the preferences save them", [](ProjectConfig&) {}, {.tipos = allowed.tipos}, true, false},
      {"choosing no agent asks nothing",
       [](ProjectConfig& c) {
         // Clearing the maestro is enough here because the base sets no model or effort for it;
         // either of those would still give a line for the user's own maestro.
         c.agentePadrao.reset();
         c.maestro.reset();
         c.tipos.clear();
       },
       {},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [pending, shown] = asked_after(config, c.change, c.stored);
    // Comparing the two parts as a pair also catches a change in one that wrongly asks for the
    // other.
    EXPECT_EQ(std::pair(pending.agentes.has_value(), pending.tipos.has_value()),
              std::pair(c.asks_agents, c.asks_types));
    EXPECT_EQ(std::pair(!shown.agentes.empty(), !shown.tipos.empty()), std::pair(c.asks_agents, c.asks_types));
  }
  // The preferences' own lines are the file's, so what they allow is what is shown.
  EXPECT_EQ(digestos_dos_comandos({.tipos = agentes_dos_tipos(config.tipos)}).tipos, allowed.tipos);
}

// The programs a repository's own git configuration names are a part of
// their own: allowing the file's commands leaves them asked, and a new one
// asks again.
TEST(ComandosDoProjeto, TheRepositorysProgramsAreAPartOfTheirOwn) {
  // Built by hand because `comandos_do_projeto` leaves `repositorio` for its caller to fill.
  const ComandosDoProjeto comandos{.preparo = "make", .repositorio = {"filter.x.clean=./limpa", "hooks/post-checkout"}};
  const DigestosDosComandos all = digestos_dos_comandos(comandos);
  // Stops the test when there is no digest, since the comparisons below would otherwise match one
  // absent value against another.
  ASSERT_TRUE(all.repositorio);
  // The repository's lines must not enter the preparation's digest, or a new hook would also void
  // the answer given for the file's command.
  EXPECT_EQ(all.preparo, digestos_dos_comandos({.preparo = "make"}).preparo);
  const DigestosDosComandos file_only{.preparo = all.preparo};
  EXPECT_EQ(a_confirmar(comandos, file_only), DigestosDosComandos{.repositorio = all.repositorio});
  EXPECT_EQ(so_os_pendentes(comandos, a_confirmar(comandos, file_only)),
            ComandosDoProjeto{.repositorio = comandos.repositorio});
  EXPECT_TRUE(a_confirmar(comandos, all).empty());
  ComandosDoProjeto more = comandos;
  more.repositorio.push_back("hooks/post-merge");
  // What comes back is the digest of the list as it is now, not the stored one, so it can be
  // recorded as the new answer.
  EXPECT_EQ(a_confirmar(more, all).repositorio, digestos_dos_comandos(more).repositorio);
  EXPECT_EQ(digestos_dos_comandos(ComandosDoProjeto{}).repositorio, std::nullopt);
}

// An "Allow" keeps what it allowed and, for each worktree it does not
// cover, one content allowed before that does: never more than the
// worktrees hold, whatever was kept before.
TEST(ComandosDoProjeto, AnAllowKeepsOneEarlierContentPerWorktreeItDoesNotCover) {
  using Linhas = std::vector<std::string>;
  // The three differ only in the number after "sha256": the same command line with a different
  // script counts as a different content.
  const Linhas v1{"filter.x.clean=sh ./limpa.sh (sha256 1)"}, v2{"filter.x.clean=sh ./limpa.sh (sha256 2)"},
      v3{"filter.x.clean=sh ./limpa.sh (sha256 3)"};
  // Holds the line of `v1` and one more, so it covers a worktree that has only the line of `v1`.
  const Linhas v1_hook{v1[0], "hooks/pre-commit (sha256 9)"};
  // Both `v1_hook` and `v1` cover a worktree on `v1`. The cases expect `v1_hook`, which comes
  // first here, so reordering this list may change what is kept.
  const DigestosDosComandos before{.repositorioPermitido = {v2, v1_hook, v1}};
  const struct {
    const char* name;
    std::vector<Linhas> worktrees;
    // The lines just allowed come first, then the earlier contents still needed. For worktrees
    // {v3, v1, v1}, `v3` covers the first, `v1_hook` is added for the second and already covers
    // the third, so it appears once. An empty worktree is covered by any content, and one that no
    // earlier content covers adds nothing.
    std::vector<Linhas> kept;
  } cases[] = {
      {"no worktree but main", {v3}, {v3}},
      {"a worktree on the first content", {v3, v1}, {v3, v1_hook}},
      {"two worktrees on one content", {v3, v1, v1}, {v3, v1_hook}},
      {"worktrees on each earlier content", {v3, v2, v1}, {v3, v2, v1_hook}},
      {"a worktree on a content never allowed", {v3, {"hooks/pre-push (sha256 8)"}}, {v3}},
      {"a worktree naming nothing", {v3, {}}, {v3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(conteudos_mantidos(v3, before, c.worktrees), c.kept);
  }
}

// Letting the repository's git run as the user's own is a part of its own,
// bound to the repository's lines as they were: offered where it names
// nothing, it still has a digest; a line more asks again; not offered, the
// other parts' digests are as they were before it existed.
TEST(ComandosDoProjeto, RunningAsTheUsersOwnIsAPartOfItsOwn) {
  // An empty list is an offer and an absent one is not, so the two must not be treated alike when
  // the digest is taken.
  const ComandosDoProjeto offered{.comoOSeu = std::vector<std::string>{}};
  const DigestosDosComandos all = digestos_dos_comandos(offered);
  ASSERT_TRUE(all.comoOSeu);
  EXPECT_EQ(a_confirmar(offered, {}), DigestosDosComandos{.comoOSeu = all.comoOSeu});
  EXPECT_TRUE(a_confirmar(offered, all).empty());
  // Here `all` plays the pending parts rather than the stored answers: an offer still waiting is
  // shown whole, and one not waiting is dropped.
  EXPECT_EQ(so_os_pendentes(offered, all), offered);
  EXPECT_EQ(so_os_pendentes(offered, {}), ComandosDoProjeto{});
  const ComandosDoProjeto more{.comoOSeu = std::vector<std::string>{"hooks/post-merge"}};
  EXPECT_NE(digestos_dos_comandos(more).comoOSeu, all.comoOSeu);
  EXPECT_EQ(digestos_dos_comandos(ComandosDoProjeto{}).comoOSeu, std::nullopt);
  // The same repository lines are digested with and without the offer beside them; if the offer
  // entered that digest, making it would void an answer already given.
  const ComandosDoProjeto repository{.repositorio = {"hooks/post-checkout"}};
  EXPECT_EQ(digestos_dos_comandos(repository).repositorio,
            digestos_dos_comandos({.repositorio = {"hooks/post-checkout"}, .comoOSeu = std::vector<std::string>{}})
                .repositorio);
}

// Gives each test its own database folder, since gtest builds a new fixture per test and no answer
// carries over from one to the next.
class ComandosConfirmados : public ::testing::Test {
 protected:
  // Each call opens the same file, so a later store reads what an earlier one wrote.
  store::Store open() { return std::move(*store::open_store(dir_ / "morvik.db")); }
  test::TempDir dir_;
  // The tests that write an entry directly spell this folder out in the key, after
  // "comandos_confirmados:", so the two must change together.
  const std::filesystem::path project_ = "/projetos/alheio";
};

TEST_F(ComandosConfirmados, KeptPerProjectAndPartAcrossOpens) {
  // Sixty-four lower-case hex digits have the form of a digest without hashing anything, and
  // distinct letters reveal a value stored under the wrong part.
  const std::string a(64, 'a');
  const std::string b(64, 'b');
  const std::string c(64, 'c');
  {
    // The inner scope ends this store before the next open, so the later reads have to come from
    // the file and not from memory.
    store::Store store = open();
    EXPECT_EQ(comandos_confirmados(store, project_), DigestosDosComandos{});
    // Each call gives different parts, so the full set read back below proves that a write merges
    // with what was there instead of replacing it.
    ASSERT_TRUE(confirmar_comandos(store, project_, {.preparo = a}));
    ASSERT_TRUE(confirmar_comandos(store, project_, {.navegador = b}));
    ASSERT_TRUE(confirmar_comandos(store, project_, {.agentes = c, .tipos = a}));
    ASSERT_TRUE(confirmar_comandos(store, project_, {.repositorio = b}));
  }
  store::Store store = open();
  EXPECT_EQ(comandos_confirmados(store, project_),
            (DigestosDosComandos{.preparo = a, .navegador = b, .agentes = c, .tipos = a, .repositorio = b}));
  // Two parts are replaced in one call: the preparation goes from `a` to `c` and the types from
  // `a` to `b`, while the three not given keep their values.
  ASSERT_TRUE(confirmar_comandos(store, project_, {.preparo = c, .tipos = b}));
  EXPECT_EQ(comandos_confirmados(store, project_),
            (DigestosDosComandos{.preparo = c, .navegador = b, .agentes = c, .tipos = b, .repositorio = b}));
  EXPECT_EQ(comandos_confirmados(store, "/projetos/outro"), DigestosDosComandos{});
}

// An entry kept before the answer to run as the user's own existed reads as
// it was, and that answer is kept beside its parts.
TEST_F(ComandosConfirmados, AnOlderEntryReadsAndKeepsTheAnswerToRunAsTheirOwnBeside) {
  store::Store store = open();
  const std::string a(64, 'a');
  const std::string b(64, 'b');
  // Written straight to the store to get an entry without the `comoOSeu` and
  // `repositorioPermitido` keys. Those missing keys and the explicit nulls must both read as
  // absent.
  ASSERT_TRUE(store.set_app_state(
      "comandos_confirmados:/projetos/alheio",
      R"({"agentes":null,"navegador":null,"preparo":")" + a + R"(","repositorio":null,"tipos":null})"));
  EXPECT_EQ(comandos_confirmados(store, project_), DigestosDosComandos{.preparo = a});
  ASSERT_TRUE(confirmar_comandos(store, project_, {.comoOSeu = b}));
  EXPECT_EQ(comandos_confirmados(store, project_), (DigestosDosComandos{.preparo = a, .comoOSeu = b}));
}

TEST_F(ComandosConfirmados, ADamagedEntryAllowsNothing) {
  store::Store store = open();
  // The text breaks off as invalid JSON, which `confirmar_comandos` would not write, so it is put
  // in place directly.
  ASSERT_TRUE(store.set_app_state("comandos_confirmados:/projetos/alheio", "{não é json"));
  EXPECT_EQ(comandos_confirmados(store, project_), DigestosDosComandos{});
  const std::string a(64, 'a');
  // Recording over the damaged entry must succeed and start from nothing allowed; if the
  // unreadable text made it fail, the project could never be allowed again.
  ASSERT_TRUE(confirmar_comandos(store, project_, {.preparo = a}));
  EXPECT_EQ(comandos_confirmados(store, project_), DigestosDosComandos{.preparo = a});
}

}  // namespace
}  // namespace morvik::workspace
