/*
 * Works out who holds a resource and who waits for it from the files in the resources folder
 * alone. Each ticket file is probed with testar_trava: a held lock means a live owner, a free one
 * is judged by its age. estado_do_recurso refuses links first, lists the queue without cleaning
 * it, and then accepts the holder record only if the resource's lock is held and a live ticket
 * matches it. estados_dos_recursos collects resource names from file suffixes and repeats that for
 * each. Files are removed only when listar_recurso runs with `limpar` set.
 */
#include "core/coordenacao/estado_recurso.hpp"

#include <algorithm>
#include <set>

#include "core/base/utf8.hpp"
#include "core/coordenacao/pastas.hpp"

namespace morvik::coordenacao {
namespace {

// Leftovers (temporaries, orphan records, abandoned ".nova" files) wait at
// least a minute, so a writer in the middle of its work keeps its files.
milliseconds limite_de_sobras(const ConfigVez& config) { return std::max(config.guarda, milliseconds(60000)); }

// A file whose age cannot be read is not old, so it is kept. The comparison is strict: a file
// exactly at the limit also stays.
bool older_than(const PastaGuardada& pasta, const std::string& nome, milliseconds limite) {
  const auto idade = idade_do_arquivo(pasta, nome);
  return idade && *idade > limite;
}

void limpar_sobra(const PastaGuardada& fila, const std::string& nome, const ConfigVez& config) {
  if (!is_valid_utf8(nome)) return;
  const auto limite = limite_de_sobras(config);
  const std::string extensao = std::filesystem::path(nome).extension().string();
  if (extensao == ".tmp") {
    // Leftovers that cannot be removed now are tried again on the next pass.
    if (older_than(fila, nome, limite)) (void)fila.remover(nome);
  } else if (extensao == ".json") {
    // A record is an orphan only when the ticket with the same stem has no readable age:
    // 1-7-1-5.json is checked against 1-7-1-5.senha.
    const auto senha = std::filesystem::path(nome).replace_extension(".senha");
    if (!idade_do_arquivo(fila, senha) && older_than(fila, nome, limite)) (void)fila.remover(nome);
  } else if (extensao == ".nova") {
    // A held lock means the creator is still alive, so the file stays whatever its age. Only a
    // free one is weighed against the limit.
    auto estado = testar_trava(fila, nome);
    if (auto* livre = std::get_if<Livre>(&estado)) {
      livre->handle.reset();
      if (older_than(fila, nome, limite)) (void)fila.remover(nome);
    }
  }
}

// The queue folder; none when it is missing or something else stands in its
// place (a stray file holds no ticket). A link is still refused.
Resultado<std::optional<PastaGuardada>> abrir_fila(const PastaGuardada& recursos, const std::string& recurso) {
  const auto entrada = recursos.entrada(nome_da_fila(recurso));
  if (!entrada) return std::unexpected(entrada.error());
  if (!*entrada || (**entrada).tipo == TipoDeEntrada::arquivo || (**entrada).tipo == TipoDeEntrada::outro) {
    return std::optional<PastaGuardada>{};
  }
  return abrir_subpasta(recursos, nome_da_fila(recurso), false);
}

}  // namespace

Resultado<std::vector<Senha>> listar_recurso(const PastaGuardada& fila, const ConfigVez& config, bool limpar) {
  std::vector<Senha> vivas;
  const auto entradas = fila.listar("");
  // A folder that is missing or cannot be listed gives an empty list, not an error, even when
  // cleaning.
  if (!entradas || !*entradas) return vivas;
  std::vector<std::string> sobras;
  for (const auto& entrada : **entradas) {
    // Stops the pass at once. Dead tickets met earlier in the listing may already be gone, but no
    // leftover has been touched yet.
    if (entrada.tipo == TipoDeEntrada::link && limpar) return falha(texto_de_link_recusado(fila.caminho(entrada.nome)));
    if (entrada.tipo != TipoDeEntrada::arquivo) continue;
    const std::filesystem::path nome = entrada.nome;
    // Only a ".senha" name that parses is a ticket. An unparsable one such as x-y.senha joins the
    // leftovers, where limpar_sobra has no branch for its extension and so keeps it.
    const auto senha = nome.extension() == ".senha" ? ler_nome_da_senha(utf8_lossy(nome.stem().native()))
                                                    : std::nullopt;
    if (!senha) {
      sobras.push_back(entrada.nome);
      continue;
    }
    // A probe that gives neither Presa nor Livre leaves the ticket unlisted and its file in place.
    auto estado = testar_trava(fila, nome);
    if (std::holds_alternative<Presa>(estado)) {
      vivas.push_back(*senha);
    } else if (std::holds_alternative<Livre>(estado)) {
      const auto idade = idade_do_arquivo(fila, nome);
      std::get<Livre>(estado).handle.reset();
      // With a guard of 10 s, a free ticket aged 20 s is removed and one aged 4 s stays on disk.
      // An unreadable age counts as dead when cleaning; otherwise the ticket is just not listed.
      if (limpar && (!idade || *idade > config.guarda)) {
        // A ticket that cannot be removed now is tried again on the next pass.
        (void)fila.remover(nome);
        (void)fila.remover(nome_da_senha(*senha, "json"));
      } else if (idade && *idade < config.carencia) {
        // Its owner may not have locked it yet.
        vivas.push_back(*senha);
      }
    }
  }
  // Runs once the tickets are settled, because a record whose ticket was removed above now counts
  // as an orphan.
  if (limpar) {
    for (const auto& nome : sobras) limpar_sobra(fila, nome, config);
  }
  // Queue order comes from the comparison of Senha, not from the order of the listing.
  std::stable_sort(vivas.begin(), vivas.end());
  return vivas;
}

Resultado<EstadoRecurso> estado_do_recurso(const PastaGuardada& recursos, const std::string& recurso,
                                           const ConfigVez& config) {
  for (const auto& nome : {nome_da_trava(recurso), nome_do_uso(recurso)}) {
    if (auto recusa = sem_link(recursos, nome); !recusa) return std::unexpected(recusa.error());
  }
  EstadoRecurso estado{recurso, {}, std::nullopt, std::nullopt};
  auto fila = abrir_fila(recursos, recurso);
  // The failure may be a link or a folder that does not open, and sem_link tells them apart. In
  // the second case the queue counts as empty, so no ticket can confirm a holder either.
  if (!fila) {
    if (auto recusa = sem_link(recursos, nome_da_fila(recurso)); !recusa) return std::unexpected(recusa.error());
    estado.fila_nao_lida = fila.error().texto;
    fila = std::optional<PastaGuardada>{};
  }
  std::vector<Senha> senhas;
  if (*fila) senhas = listar_recurso(**fila, config, false).value_or(std::vector<Senha>{});
  // The record can outlive the process it names, so it is not enough alone. A record with pid 999
  // beside a live ticket with pid 100 gives no holder.
  if (std::holds_alternative<Presa>(testar_trava(recursos, nome_da_trava(recurso)))) {
    if (auto uso = ler_uso(recursos, recurso)) {
      const bool viva = std::any_of(senhas.begin(), senhas.end(), [&](const Senha& s) {
        return s.missao == uso->missao && s.tarefa == uso->tarefa && s.pid == uso->pid;
      });
      if (viva) estado.uso = std::move(uso);
    }
  }
  // The holder's ticket stays in the queue folder, so it is skipped here. Without an open folder
  // `senhas` is empty, which keeps **fila from being reached.
  for (const auto& senha : senhas) {
    if (estado.uso && senha.missao == estado.uso->missao && senha.tarefa == estado.uso->tarefa &&
        senha.pid == estado.uso->pid) {
      continue;
    }
    estado.fila.push_back({senha, comando_da_senha(**fila, senha)});
  }
  return estado;
}

EstadoRecurso estado_do_recurso(const std::filesystem::path& projeto, const std::string& recurso,
                                const ConfigVez& config) {
  const EstadoRecurso nenhum{recurso, {}, std::nullopt, std::nullopt};
  const auto recursos = abrir_recursos(projeto, false);
  if (!recursos || !*recursos) return nenhum;
  return estado_do_recurso(**recursos, recurso, config).value_or(nenhum);
}

Resultado<std::vector<EstadoRecurso>> estados_dos_recursos(const PastaGuardada& recursos, const ConfigVez& config) {
  // The set also merges the files of one resource: db.trava, db.uso.json and db.fila give a single
  // "db".
  std::set<std::string> nomes;  // byte order
  if (const auto entradas = recursos.listar(""); entradas && *entradas) {
    for (const auto& entrada : **entradas) {
      const std::string nome = utf8_lossy(entrada.nome);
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
  for (const auto& nome : nomes) {
    auto estado = estado_do_recurso(recursos, nome, config);
    // One refused resource ends the whole listing with its error.
    if (!estado) return std::unexpected(estado.error());
    estados.push_back(std::move(*estado));
  }
  return estados;
}

}  // namespace morvik::coordenacao
