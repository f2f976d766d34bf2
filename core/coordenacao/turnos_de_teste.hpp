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

inline void set_age(const std::filesystem::path& file, std::chrono::milliseconds age) {
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - age);
}

// A file created and, when `locked`, held exclusively until the object goes.
struct Held {
  UniqueFd fd;

  static Held file(const std::filesystem::path& path, bool locked = true) {
    std::filesystem::create_directories(path.parent_path());
    auto opened = abrir_para_travar(path, true);
    EXPECT_TRUE(opened);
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
  Held held = Held::file(caminho_senha(fila, senha, "senha"), live);
  test::write_file(caminho_senha(fila, senha, "json"), pedido_para_texto({comando}));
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
  Holder h{ticket(projeto, recurso, senha, comando), Held::file(caminho_trava(pasta, recurso))};
  test::write_file(caminho_uso(pasta, recurso),
                   uso_para_texto({senha.missao, senha.tarefa, senha.pid, desde_ms, comando}));
  return h;
}

}  // namespace morvik::coordenacao::teste
