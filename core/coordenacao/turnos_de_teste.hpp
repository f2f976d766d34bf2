#pragma once
// Test helpers: turn files as live or dead processes leave them. A lock taken
// here belongs to its own open file, so it shows as another process's lock.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/coordenacao/vez_arquivos.hpp"
#include "tests/support/temp_dir.hpp"

namespace morvik::coordenacao::teste {

// The folder as the code under test reaches it.
inline PastaGuardada pasta(const std::filesystem::path& folder) {
  auto opened = PastaGuardada::abrir(folder);
  EXPECT_TRUE(opened) << opened.error().texto;
  return std::move(*opened);
}

// The project's resources folder, and a resource's queue folder, created.
inline PastaGuardada recursos_de(const std::filesystem::path& projeto) {
  std::filesystem::create_directories(pasta_recursos(projeto));
  return pasta(pasta_recursos(projeto));
}
inline PastaGuardada fila_de(const std::filesystem::path& projeto, const std::string& recurso) {
  std::filesystem::create_directories(pasta_fila(pasta_recursos(projeto), recurso));
  return pasta(pasta_fila(pasta_recursos(projeto), recurso));
}

inline void set_age(const std::filesystem::path& file, std::chrono::milliseconds age) {
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - age);
}

// A file created and, when `locked`, held exclusively until the object goes.
struct Held {
  UniqueFd fd;

  static Held file(const std::filesystem::path& path, bool locked = true) {
    std::filesystem::create_directories(path.parent_path());
    const auto folder = PastaGuardada::abrir(path.parent_path());
    EXPECT_TRUE(folder);
    auto opened = abrir_para_travar(*folder, path.filename(), true);
    EXPECT_TRUE(opened) << opened.error().texto;
    Held held{std::move(*opened)};
    if (locked) {
      EXPECT_FALSE(travar(held.fd.get(), true, false));
    }
    return held;
  }
};

// A waiting (or holding) ticket with its request record.
inline Held ticket(const std::filesystem::path& projeto, const std::string& recurso, const Senha& senha,
                   const std::string& comando, bool live = true) {
  const auto fila = pasta_fila(pasta_recursos(projeto), recurso);
  Held held = Held::file(fila / nome_da_senha(senha, "senha"), live);
  test::write_file(fila / nome_da_senha(senha, "json"), pedido_para_texto({comando}));
  return held;
}

// A live holder: its ticket, the locked lock file and the holder record.
struct Holder {
  Held senha;
  Held trava;
};

inline Holder holder(const std::filesystem::path& projeto, const std::string& recurso, const Senha& senha,
                     std::uint64_t desde_ms, const std::string& comando) {
  const auto pasta = pasta_recursos(projeto);
  Holder h{ticket(projeto, recurso, senha, comando), Held::file(pasta / nome_da_trava(recurso))};
  test::write_file(pasta / nome_do_uso(recurso),
                   uso_para_texto({senha.missao, senha.tarefa, senha.pid, desde_ms, comando}));
  return h;
}

}  // namespace morvik::coordenacao::teste
