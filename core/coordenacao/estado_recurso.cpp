#include "core/coordenacao/estado_recurso.hpp"

#include <algorithm>
#include <set>

#include "core/base/utf8.hpp"

namespace morvik::coordenacao {
namespace {

// Leftovers (temporaries, orphan records, abandoned ".nova" files) wait at
// least a minute, so a writer in the middle of its work keeps its files.
milliseconds limite_de_sobras(const ConfigVez& config) { return std::max(config.guarda, milliseconds(60000)); }

bool older_than(const std::filesystem::path& caminho, milliseconds limite) {
  const auto idade = idade_do_arquivo(caminho);
  return idade && *idade > limite;
}

void remove_quietly(const std::filesystem::path& caminho) {
  std::error_code ignored;
  std::filesystem::remove(caminho, ignored);
}

void limpar_sobra(const std::filesystem::path& caminho, const ConfigVez& config) {
  if (!is_valid_utf8(caminho.filename().native())) return;
  const auto limite = limite_de_sobras(config);
  const std::string extensao = caminho.extension().string();
  if (extensao == ".tmp") {
    if (older_than(caminho, limite)) remove_quietly(caminho);
  } else if (extensao == ".json") {
    auto senha = caminho;
    senha.replace_extension(".senha");
    if (!idade_do_arquivo(senha) && older_than(caminho, limite)) remove_quietly(caminho);
  } else if (extensao == ".nova") {
    auto estado = testar_trava(caminho);
    if (auto* livre = std::get_if<Livre>(&estado)) {
      livre->handle.reset();
      if (older_than(caminho, limite)) remove_quietly(caminho);
    }
  }
}

}  // namespace

std::vector<Senha> listar_recurso(const std::filesystem::path& fila, const ConfigVez& config, bool limpar) {
  std::vector<Senha> vivas;
  std::vector<std::filesystem::path> sobras;
  std::error_code error;
  std::filesystem::directory_iterator it(fila, error);
  if (error) return vivas;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const auto& caminho = it->path();
    const auto senha = caminho.extension() == ".senha"
                           ? ler_nome_da_senha(utf8_lossy(caminho.stem().native()))
                           : std::nullopt;
    if (!senha) {
      sobras.push_back(caminho);
      continue;
    }
    auto estado = testar_trava(caminho);
    if (std::holds_alternative<Presa>(estado)) {
      vivas.push_back(*senha);
    } else if (std::holds_alternative<Livre>(estado)) {
      const auto idade = idade_do_arquivo(caminho);
      std::get<Livre>(estado).handle.reset();
      if (limpar && (!idade || *idade > config.guarda)) {
        remove_quietly(caminho);
        remove_quietly(caminho_senha(fila, *senha, "json"));
      } else if (idade && *idade < config.carencia) {
        // Its owner may not have locked it yet.
        vivas.push_back(*senha);
      }
    }
  }
  if (limpar) {
    for (const auto& caminho : sobras) limpar_sobra(caminho, config);
  }
  std::stable_sort(vivas.begin(), vivas.end());
  return vivas;
}

EstadoRecurso estado_do_recurso(const std::filesystem::path& projeto, const std::string& recurso,
                                const ConfigVez& config) {
  const auto pasta = pasta_recursos(projeto);
  const auto fila = pasta_fila(pasta, recurso);
  const auto senhas = listar_recurso(fila, config, false);
  EstadoRecurso estado{recurso, {}, std::nullopt};
  if (std::holds_alternative<Presa>(testar_trava(caminho_trava(pasta, recurso)))) {
    if (auto uso = ler_uso(pasta, recurso)) {
      const bool viva = std::any_of(senhas.begin(), senhas.end(), [&](const Senha& s) {
        return s.missao == uso->missao && s.tarefa == uso->tarefa && s.pid == uso->pid;
      });
      if (viva) estado.uso = std::move(uso);
    }
  }
  for (const auto& senha : senhas) {
    if (estado.uso && senha.missao == estado.uso->missao && senha.tarefa == estado.uso->tarefa &&
        senha.pid == estado.uso->pid) {
      continue;
    }
    estado.fila.push_back({senha, comando_da_senha(fila, senha)});
  }
  return estado;
}

std::vector<EstadoRecurso> estados_dos_recursos(const std::filesystem::path& projeto, const ConfigVez& config) {
  std::set<std::string> nomes;  // byte order
  std::error_code error;
  std::filesystem::directory_iterator it(pasta_recursos(projeto), error);
  if (!error) {
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
      if (error) break;
      const std::string nome = utf8_lossy(it->path().filename().native());
      std::string_view resto = nome;
      if (resto.ends_with(".trava")) {
        resto.remove_suffix(6);
      } else if (resto.ends_with(".uso.json")) {
        resto.remove_suffix(9);
      } else if (resto.ends_with(".fila")) {
        resto.remove_suffix(5);
      } else {
        continue;
      }
      if (nome_de_recurso_valido(resto)) nomes.emplace(resto);
    }
  }
  std::vector<EstadoRecurso> estados;
  for (const auto& nome : nomes) estados.push_back(estado_do_recurso(projeto, nome, config));
  return estados;
}

}  // namespace morvik::coordenacao
