// A cloned repository that commits links, or other stray entries, where the
// coordination files live: every command that meets a link refuses it by
// name, and the folder the link names is left exactly as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/coordenacao/linhas.hpp"
#include "core/coordenacao/processo_de_teste.hpp"
#include "core/coordenacao/quadro.hpp"
#include "core/coordenacao/textos.hpp"
#include "core/coordenacao/turnos_de_teste.hpp"
#include "core/plataforma/ambiente.hpp"
#include "tests/support/git_repo.hpp"
#include "tests/support/language.hpp"
#include "tests/support/tree_snapshot.hpp"

namespace morvik::coordenacao {
namespace {

namespace fs = std::filesystem;
using teste::Vars;

// What an operation gave: did it end well, and everything it said.
struct Desfecho {
  bool ok = false;
  std::string texto;
};

struct Operacao {
  const char* nome;
  std::function<Desfecho(const fs::path& projeto, const Vars& vars)> fazer;
};

// `antes` runs the executable through another program.
std::vector<std::string> atraves_de(std::vector<std::string> antes, const std::vector<std::string>& comando) {
  antes.insert(antes.end(), comando.begin(), comando.end());
  return antes;
}

Desfecho pela_linha_de_comando(const std::vector<std::string>& args, const Vars& vars,
                               const std::vector<std::string>& antes = {}) {
  const auto result = test::run_process(atraves_de(antes, teste::cli(args)),
                                        {.stdin_text = {}, .env = teste::environment_with(vars), .cwd = {}});
  return {result.exit_code == 0, result.out + result.err};
}

Desfecho pelo_mcp(const std::string& ferramenta, const std::string& argumentos, const Vars& vars,
                  const std::vector<std::string>& antes = {}) {
  const auto result = test::run_process(
      atraves_de(antes, {test::morvik_exe(), "--zd-mcp"}),
      {.stdin_text = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"" + ferramenta +
                     "\",\"arguments\":" + argumentos + "}}\n",
       .env = teste::environment_with(vars),
       .cwd = {}});
  return {result.exit_code == 0 && result.out.find("\"isError\":true") == std::string::npos, result.out + result.err};
}

const Operacao kOperacoes[] = {
    {"morvik vez",
     [](auto&, auto& vars) {
       return pela_linha_de_comando({"vez", "db", "--", "true"}, vars);
     }},
    {"morvik quadro <texto>",
     [](auto&, auto& vars) {
       return pela_linha_de_comando({"quadro", "migrando"}, vars);
     }},
    {"the MCP board write", [](auto&, auto& vars) { return pelo_mcp("quadro_escrever", R"({"texto":"oi"})", vars); }},
    {"morvik quadro", [](auto&, auto& vars) { return pela_linha_de_comando({"quadro"}, vars); }},
    {"the MCP board read", [](auto&, auto& vars) { return pelo_mcp("quadro_ler", "{}", vars); }},
    {"the MCP resource listing", [](auto&, auto& vars) { return pelo_mcp("recursos", "{}", vars); }},
    {"the application's board write",
     [](auto& projeto, auto&) {
       const auto gravado = gravar_quadro(projeto, Quadro{7, 1, {}, {}, {}});
       return Desfecho{gravado.has_value(), gravado ? "" : gravado.error().texto};
     }},
};

struct LinkCase {
  const char* link;  // committed in the repository, naming the home folder
  bool relativo;     // "../.."-style rather than absolute
  const char* alvo;  // within the home folder; "" for the folder itself
  // Per operation of kOperacoes, whether the link lies on its way.
  std::vector<bool> recusa;
};

TEST(LinksNoProjeto, ACommittedLinkIsRefusedByNameAndTheFolderItNamesStaysWhole) {
  const test::LanguageGuard english(true);
  const LinkCase cases[] = {
      {".morvik/recursos", false, "", {true, false, false, true, true, true, false}},
      {".morvik/recursos", true, "", {true, false, false, true, true, true, false}},
      {".morvik/recursos/db.fila", false, "", {true, false, false, true, true, true, false}},
      {".morvik/recursos/db.fila", true, "", {true, false, false, true, true, true, false}},
      // A lock whose target does not exist: opening it would create it.
      {".morvik/recursos/db.trava", false, "db.trava", {true, false, false, true, true, true, false}},
      // A dead ticket of the caller's own task, which a turn would reclaim
      // and remove; reading the queue leaves it out as no ticket.
      {".morvik/recursos/db.fila/1-7-3-99.senha",
       false,
       "1-7-3-99.senha",
       {true, false, false, false, false, false, false}},
      {".morvik/missoes/7/notas", false, "", {false, true, true, true, true, false, false}},
      {".morvik/missoes/7/notas", true, "", {false, true, true, true, true, false, false}},
      {".morvik/missoes/7", true, "", {true, true, true, true, true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.link) + (c.relativo ? " (relative)" : " (absolute)"));
    test::TempDir fora;
    const fs::path link = c.link;
    const auto home_absoluta = fora / "home";

    test::GitRepo origin;
    const fs::path lugar = origin / link.string();
    fs::create_directories(lugar.parent_path());
    // A relative link reaches the folder beside the clone, as a home folder
    // lies beside a project cloned into it.
    std::string volta;
    const fs::path acima = link.parent_path();
    for (auto it = acima.begin(); it != acima.end(); ++it) volta += "../";
    fs::create_symlink(c.relativo ? fs::path(volta + "../home") / c.alvo : home_absoluta / c.alvo, lugar);
    // Its own identity: the machine's home may name none.
    origin.git({"config", "user.name", "Morvik Test"});
    origin.git({"config", "user.email", "test@morvik.local"});
    origin.commit({{"README", "x"}});
    const test::GitRepo clone(origin, "clone");
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(clone / link.string())));

    const auto home = c.relativo ? clone.path().parent_path() / "home" : home_absoluta;
    test::fill_home_like(home);
    for (const char* leftover : {"velho.tmp", "3.txt", "1-7-3-99.senha", "db.uso.json.5.tmp"}) {
      test::write_file(home / leftover, "do usuário");
      fs::last_write_time(home / leftover, fs::file_time_type::clock::now() - std::chrono::hours(48));
    }
    const auto before = test::tree_snapshot(home);

    // A board with a task, so that reading it reads the task's line too.
    (void)gravar_quadro(clone.path(), Quadro{7, 1, {{"db", "d", 1}}, {{3, "T", "trabalhando", 1, std::nullopt}}, {}});
    auto vars = teste::mission_task(clone.path(), 7, 3);
    vars["MORVIK_VEZ_PASSO_MS"] = "20";
    vars["MORVIK_VEZ_GUARDA_MS"] = "0";
    vars["MORVIK_IDIOMA"] = "en";
    const auto nomeado = (fs::canonical(clone.path()) / link).string();

    for (std::size_t i = 0; i < std::size(kOperacoes); ++i) {
      SCOPED_TRACE(kOperacoes[i].nome);
      const auto desfecho = kOperacoes[i].fazer(clone.path(), vars);
      if (c.recusa[i]) {
        EXPECT_FALSE(desfecho.ok) << desfecho.texto;
        EXPECT_NE(desfecho.texto.find("refused: " + nomeado + " is a symbolic link"), std::string::npos)
            << desfecho.texto;
      } else {
        EXPECT_TRUE(desfecho.ok) << desfecho.texto;
      }
      EXPECT_EQ(test::tree_snapshot(home), before);
      EXPECT_TRUE(fs::is_directory(clone / ".git"));
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(clone / link.string())));
    }
  }
}

// A stray file where a queue folder belongs leaves that queue out: no
// reading fails for it, and a turn runs its command all the same.
TEST(LinksNoProjeto, AStrayFileWhereAQueueBelongsFailsNoOperation) {
  const test::LanguageGuard english(true);
  test::GitRepo projeto;
  test::write_file(projeto / ".morvik/recursos/db.fila", "não é uma fila");
  (void)gravar_quadro(projeto.path(), Quadro{7, 1, {{"db", "d", 1}}, {{3, "T", "trabalhando", 1, std::nullopt}}, {}});
  auto vars = teste::mission_task(projeto.path(), 7, 3);
  vars["MORVIK_VEZ_PASSO_MS"] = "20";
  vars["MORVIK_IDIOMA"] = "en";
  for (const auto& operacao : kOperacoes) {
    SCOPED_TRACE(operacao.nome);
    const auto desfecho = operacao.fazer(projeto.path(), vars);
    EXPECT_TRUE(desfecho.ok) << desfecho.texto;
  }
}

// What the executable needs in front of it for a folder without permissions
// to stay closed to it: root reads any folder, so a test run as root drops
// that override. None when that cannot be done here.
std::optional<std::vector<std::string>> sem_passar_por_permissoes() {
  if (geteuid() != 0) return std::vector<std::string>{};
  const auto setpriv = plataforma::which_with_pathext("setpriv", plataforma::environment_variable("PATH").value_or(""));
  if (!setpriv) return std::nullopt;
  return std::vector<std::string>{setpriv->string(), "--bounding-set", "-dac_override,-dac_read_search"};
}

struct Leitura {
  const char* nome;
  bool dos_recursos;  // the resources text rather than the board text
  bool em_json;       // the text comes as a JSON string
  std::function<Desfecho(const Vars& vars, const std::vector<std::string>& antes)> fazer;
};

const Leitura kLeituras[] = {
    {"morvik quadro", false, false,
     [](auto& vars, auto& antes) { return pela_linha_de_comando({"quadro"}, vars, antes); }},
    {"the MCP board read", false, true,
     [](auto& vars, auto& antes) { return pelo_mcp("quadro_ler", "{}", vars, antes); }},
    {"the MCP resource listing", true, true,
     [](auto& vars, auto& antes) { return pelo_mcp("recursos", "{}", vars, antes); }},
};

struct Estrago {
  const char* entrada;  // beneath the project, what stands in a folder's place
  bool sem_permissoes;  // a folder that cannot be opened, rather than a file
  const char* motivo;   // how the reading names it, after its path
  // What each text still shows of the rest.
  std::vector<std::string> no_quadro;
  std::vector<std::string> nos_recursos;
};

// A file, or a folder that cannot be opened, where a coordination folder
// belongs: the board and resources readings name it on a line of their own
// and read everything else.
TEST(LinksNoProjeto, AnEntryThatCannotBeOpenedIsNamedAndTheRestIsRead) {
  const test::LanguageGuard english(true);
  const Estrago cases[] = {
      {".morvik/recursos",
       false,
       " is not a folder",
       {"#3 T · working for ", "   \"migrando\""},
       {"- db (simultaneous: 1): d\n  free"}},
      {".morvik/missoes/7",
       false,
       " is not a folder",
       {"This mission has no board yet."},
       {"Mission #7 resources\n- web (not in the plan)\n  in use by task #3 for ", " s: npm test"}},
      {".morvik/recursos/db.fila",
       true,
       ": Permission denied",
       {"#3 T · working for ", " s · using web for ", "   \"migrando\""},
       {"- db (simultaneous: 1): d\n  free", "- web (not in the plan)\n  in use by task #3 for ", " s: npm test"}},
      {".morvik/missoes",
       true,
       ": Permission denied",
       {"This mission has no board yet."},
       {"Mission #7 resources\n- web (not in the plan)\n  in use by task #3 for ", " s: npm test"}},
      {".morvik",
       true,
       ": Permission denied",
       {"This mission has no board yet."},
       {"This mission declared no resources."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entrada);
    const auto antes = c.sem_permissoes ? sem_passar_por_permissoes() : std::vector<std::string>{};
    if (!antes) {
      std::cout << "skipped " << c.entrada << ": running as root without setpriv, a folder stays readable\n";
      continue;
    }
    test::GitRepo projeto;
    const auto agora = agora_em_segundos();
    ASSERT_TRUE(gravar_quadro(projeto.path(),
                              Quadro{7, agora, {{"db", "d", 1}}, {{3, "T", "trabalhando", agora, std::nullopt}}, {}}));
    ASSERT_TRUE(gravar_linha_da_tarefa(projeto.path(), 7, 3, "migrando"));
    std::optional<teste::Holder> web;
    if (std::string_view(c.entrada) != ".morvik/recursos") {
      const auto desde = static_cast<std::uint64_t>(agora) * 1000;
      web.emplace(teste::holder(projeto.path(), "web", Senha{desde, 7, 3, 4242}, desde, "npm test"));
    }
    const auto estragada = projeto / c.entrada;
    if (c.sem_permissoes) {
      fs::create_directories(estragada);
      fs::permissions(estragada, fs::perms::none);
    } else {
      fs::remove_all(estragada);
      test::write_file(estragada, "não é uma pasta");
    }
    auto vars = teste::mission_task(projeto.path(), 7, 3);
    vars["MORVIK_IDIOMA"] = "en";
    const std::string nomeada = "not read: " + (fs::canonical(projeto.path()) / c.entrada).string() + c.motivo;

    for (const auto& leitura : kLeituras) {
      SCOPED_TRACE(leitura.nome);
      const auto desfecho = leitura.fazer(vars, *antes);
      EXPECT_TRUE(desfecho.ok) << desfecho.texto;
      const auto nomeada_em = desfecho.texto.find(nomeada);
      EXPECT_NE(nomeada_em, std::string::npos) << desfecho.texto;
      EXPECT_EQ(desfecho.texto.find(nomeada, nomeada_em + 1), std::string::npos) << "named twice\n" << desfecho.texto;
      for (const auto& resto : leitura.dos_recursos ? c.nos_recursos : c.no_quadro) {
        const std::string como_json = nlohmann::json(resto).dump();
        const std::string escrito = leitura.em_json ? como_json.substr(1, como_json.size() - 2) : resto;
        EXPECT_NE(desfecho.texto.find(escrito), std::string::npos) << resto << "\n" << desfecho.texto;
      }
    }
    if (c.sem_permissoes) fs::permissions(estragada, fs::perms::owner_all);
  }
}

}  // namespace
}  // namespace morvik::coordenacao
