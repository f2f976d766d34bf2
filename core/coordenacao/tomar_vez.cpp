#include "core/coordenacao/tomar_vez.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fmt/format.h>

#include "core/base/erro_texto.hpp"
#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/coordenacao/estado_recurso.hpp"
#include "core/coordenacao/textos.hpp"

namespace morvik::coordenacao {
namespace {

// Our own kind: the ticket keeps vanishing between its creation and its lock.
constexpr int kSenhaApagada = -1;

ErroVez erro_do_sistema(std::error_code error) { return {erro_io_para_texto(error), error.value()}; }

void remove_quietly(const std::filesystem::path& caminho) {
  std::error_code ignored;
  std::filesystem::remove(caminho, ignored);
}

// Removes the dead tickets of the caller's own task that are still within the
// guard, so that a run killed and started again keeps its place; gives the
// oldest queue time so removed.
std::optional<std::uint64_t> reclamar_senhas_da_tarefa(const std::filesystem::path& fila,
                                                       const IdentidadeTarefa& identidade, const ConfigVez& config) {
  std::optional<std::uint64_t> desde;
  std::error_code error;
  std::filesystem::directory_iterator it(fila, error);
  if (error) return desde;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const auto& caminho = it->path();
    if (caminho.extension() != ".senha") continue;
    const auto senha = ler_nome_da_senha(utf8_lossy(caminho.stem().native()));
    if (!senha || senha->missao != identidade.missao || senha->tarefa != identidade.tarefa) continue;
    auto estado = testar_trava(caminho);
    if (!std::holds_alternative<Livre>(estado)) continue;
    const auto idade = idade_do_arquivo(caminho);
    std::get<Livre>(estado).handle.reset();
    if (!idade || *idade >= config.guarda) continue;
    std::error_code removed;
    if (!std::filesystem::remove(caminho, removed) || removed) continue;
    desde = desde ? std::min(*desde, senha->desde_ms) : senha->desde_ms;
    remove_quietly(caminho_senha(fila, *senha, "json"));
  }
  return desde;
}

// Temporaries of holder records whose writers died before their rename.
void limpar_temporarios_de_uso(const std::filesystem::path& pasta, const std::string& recurso,
                               const ConfigVez& config) {
  const std::string prefixo = recurso + ".uso.json.";
  const auto limite = std::max(config.guarda, milliseconds(60000));
  std::error_code error;
  std::filesystem::directory_iterator it(pasta, error);
  if (error) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string nome = it->path().filename().native();
    if (!nome.starts_with(prefixo) || !nome.ends_with(".tmp")) continue;
    const auto idade = idade_do_arquivo(it->path());
    if (idade && *idade > limite) remove_quietly(it->path());
  }
}

enum class Criacao { pronta, tentar_de_novo, final };

// Creates the ticket under its ".nova" name, locks it and renames it, so no
// other process ever sees an unlocked ticket of a living owner (except in the
// fallback, which the grace period covers).
Criacao criar_senha(const SenhaTravada& senha, const std::filesystem::path& nova, UniqueFd& handle,
                    ErroVez& erro) {
  const auto lock_exclusively = [](int fd) {
    auto error = travar(fd, true, false);
    if (error && travada_por_outro(error)) error = travar(fd, true, true);
    return error;
  };
  auto aberta = abrir_para_travar(nova, true);
  if (!aberta) {
    erro = erro_do_sistema(aberta.error());
    return Criacao::tentar_de_novo;
  }
  if (const auto error = lock_exclusively(aberta->get())) {
    aberta->reset();
    remove_quietly(nova);
    erro = erro_do_sistema(error);
    return Criacao::final;
  }
  if (rename(nova.c_str(), senha.senha.c_str()) == 0) {
    handle = std::move(*aberta);
    return Criacao::pronta;
  }
  aberta->reset();
  remove_quietly(nova);
  for (int tentativa = 0; tentativa < 5; ++tentativa) {
    auto direta = abrir_para_travar(senha.senha, true);
    if (!direta) {
      erro = erro_do_sistema(direta.error());
      return Criacao::tentar_de_novo;
    }
    if (const auto error = lock_exclusively(direta->get())) {
      direta->reset();
      remove_quietly(senha.senha);
      erro = erro_do_sistema(error);
      return Criacao::final;
    }
    struct stat info {};
    if (stat(senha.senha.c_str(), &info) == 0) {
      handle = std::move(*direta);
      return Criacao::pronta;
    }
  }
  erro = {tr("a senha foi apagada antes de ser travada, repetidas vezes",
             "the ticket was removed before it could be locked, repeatedly"),
          kSenhaApagada};
  return Criacao::tentar_de_novo;
}

std::string duracao_da_posse(std::uint64_t ms) {
  if (ms < 60000) return fmt::format("{} s", ms / 1000);
  if (ms < 3600000) return fmt::format("{} min", ms / 60000);
  return fmt::format("{} h {} min", ms / 3600000, (ms % 3600000) / 60000);
}

}  // namespace

void SenhaTravada::liberar() const {
  remove_quietly(pedido);
  remove_quietly(senha);
}

std::uint64_t agora_em_ms() {
  const auto ms = std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return ms.count() < 0 ? 0 : static_cast<std::uint64_t>(ms.count());
}

void escrever_linha_de_erro(std::string_view linha) {
  std::string out(linha);
  out += '\n';
  std::string_view rest = out;
  while (!rest.empty()) {
    const ssize_t n = write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool falha_ao_preparar(TentativasVez& tentativas, const std::string& recurso, const ErroVez& erro,
                       const ConfigVez& config) {
  if (tentativas.ultimo_tipo && *tentativas.ultimo_tipo == erro.tipo) {
    tentativas.repeticoes += 1;
    if (tentativas.repeticoes > 9) return true;
  } else {
    tentativas.ultimo_tipo = erro.tipo;
    tentativas.repeticoes = 1;
  }
  const auto agora = config.relogio->steady_now();
  if (tentativas.ultimo_aviso && agora - *tentativas.ultimo_aviso < config.intervalo_aviso) return false;
  escrever_linha_de_erro(fmt::format(fmt::runtime(tr("{}: não foi possível preparar a vez ({}); tentando de novo",
                                                     "{}: could not set up the turn ({}); trying again")),
                                     recurso, erro.texto));
  tentativas.ultimo_aviso = agora;
  return false;
}

std::string linha_de_espera(const std::filesystem::path& pasta, const std::string& recurso,
                            const std::vector<Senha>& vivas, const Senha& propria, std::int64_t missao_propria,
                            std::uint64_t agora_ms) {
  const std::optional<Uso> uso = ler_uso(pasta, recurso);
  const auto holds = [&](const Senha& s) {
    return uso && s.missao == uso->missao && s.tarefa == uso->tarefa && s.pid == uso->pid;
  };
  // A use record counts only while its holder still has a live ticket.
  const Uso* dono = std::any_of(vivas.begin(), vivas.end(), holds) ? &*uso : nullptr;
  const auto is_dono = [&](const Senha& s) { return dono && holds(s); };
  std::uint64_t posicao = 1;
  for (const auto& senha : vivas) {
    if (senha < propria && !is_dono(senha)) ++posicao;
  }
  const std::string posicao_texto =
      is_english() ? fmt::format("you are {} in line", ordinal(posicao))
                   : fmt::format("você está na {}ª posição da fila", posicao);
  if (!dono) {
    return fmt::format(fmt::runtime(tr("{}: aguardando a vez; {}", "{}: waiting for the turn; {}")), recurso,
                       posicao_texto);
  }
  std::string quem = dono->tarefa == 0 ? std::string(tr("pela consolidação", "by the consolidation"))
                                       : fmt::format(fmt::runtime(tr("pela tarefa #{}", "by task #{}")), dono->tarefa);
  if (dono->missao != missao_propria) {
    quem += fmt::format(fmt::runtime(tr(" da missão #{}", " of mission #{}")), dono->missao);
  }
  const std::uint64_t ms = agora_ms > dono->desde_ms ? agora_ms - dono->desde_ms : 0;
  return fmt::format(fmt::runtime(tr("{} em uso {} ({}) há {}; {}", "{} in use {} ({}) for {}; {}")), recurso, quem,
                     dono->comando, duracao_da_posse(ms), posicao_texto);
}

std::expected<VezObtida, ErroVez> acquire_resource_turn(const IdentidadeTarefa& identidade,
                                                        const std::string& recurso, const std::string& comando,
                                                        const ConfigVez& config) {
  const auto pasta = pasta_recursos(identidade.projeto);
  const auto fila = pasta_fila(pasta, recurso);
  std::error_code error;
  std::filesystem::create_directories(fila, error);
  if (error) return std::unexpected(erro_do_sistema(error));
  struct stat info {};
  if (stat((pasta / ".gitignore").c_str(), &info) != 0) (void)gravar_por_troca(pasta / ".gitignore", "*\n");

  const auto reclamado = reclamar_senhas_da_tarefa(fila, identidade, config);
  const Senha propria{reclamado.value_or(agora_em_ms()), identidade.missao, identidade.tarefa,
                      static_cast<std::uint32_t>(getpid())};
  const SenhaTravada senha{caminho_senha(fila, propria, "senha"), caminho_senha(fila, propria, "json")};
  (void)gravar_por_troca(senha.pedido, pedido_para_texto(Pedido{comando}));

  TentativasVez tentativas;
  UniqueFd handle_senha;
  const auto nova = caminho_senha(fila, propria, "nova");
  while (true) {
    ErroVez erro;
    const auto criada = criar_senha(senha, nova, handle_senha, erro);
    if (criada == Criacao::pronta) break;
    if (criada == Criacao::final || falha_ao_preparar(tentativas, recurso, erro, config)) {
      senha.liberar();
      return std::unexpected(erro);
    }
    std::this_thread::sleep_for(config.passo);
  }
  tentativas.repeticoes = 0;
  tentativas.ultimo_tipo.reset();
  auto ultima_renovacao = config.relogio->steady_now();
  std::optional<std::chrono::steady_clock::time_point> ultima_linha;
  UniqueFd trava;

  while (true) {
    const auto vivas = listar_recurso(fila, config, true);
    limpar_temporarios_de_uso(pasta, recurso, config);
    const bool ninguem_a_frente = std::none_of(vivas.begin(), vivas.end(), [&](const Senha& s) { return s < propria; });
    if (ninguem_a_frente) {
      bool tentar = true;
      if (!trava.valid()) {
        auto aberta = abrir_para_travar(caminho_trava(pasta, recurso), true);
        if (aberta) {
          trava = std::move(*aberta);
          tentativas.repeticoes = 0;
          tentativas.ultimo_tipo.reset();
        } else if (falha_ao_preparar(tentativas, recurso, erro_do_sistema(aberta.error()), config)) {
          handle_senha.reset();
          senha.liberar();
          return std::unexpected(erro_do_sistema(aberta.error()));
        } else {
          tentar = false;
        }
      }
      if (tentar) {
        const auto travado = travar(trava.get(), true, false);
        if (!travado) {
          (void)gravar_por_troca(caminho_uso(pasta, recurso),
                                 uso_para_texto(Uso{identidade.missao, identidade.tarefa, propria.pid, agora_em_ms(),
                                                    comando}));
          return VezObtida{caminho_uso(pasta, recurso), senha, std::move(trava), std::move(handle_senha)};
        }
        if (!travada_por_outro(travado)) {
          trava.reset();
          handle_senha.reset();
          senha.liberar();
          return std::unexpected(erro_do_sistema(travado));
        }
      }
    }
    const auto agora = config.relogio->steady_now();
    if (!ultima_linha || agora - *ultima_linha >= config.intervalo_aviso) {
      escrever_linha_de_erro(linha_de_espera(pasta, recurso, vivas, propria, identidade.missao, agora_em_ms()));
      ultima_linha = agora;
    }
    if (agora - ultima_renovacao >= config.renovacao) {
      renovar_modificacao(handle_senha.get());
      ultima_renovacao = agora;
    }
    std::this_thread::sleep_for(config.passo);
  }
}

}  // namespace morvik::coordenacao
