#pragma once
// The trees of agent logs the ledger's benchmark reads: several shapes of
// Claude Code sessions, and Codex rollouts and an OpenCode database beside
// them, written from fixed seeds so every run reads the same bytes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/usage/fontes.hpp"

namespace morvik::bench {

struct Forma {
  std::string nome;
  int sessoes = 0;             // Claude Code session logs
  int mensagens = 0;           // assistant messages per session, each written as two lines
  std::size_t texto = 110;     // bytes of each line's text content
  bool com_usuario = false;    // a user line (a tool's output, no usage) before each message
  bool retomadas = false;      // every fourth session copies the last messages of an earlier one
  int rollouts = 0;            // Codex session logs
  int contagens = 0;           // token counts per rollout, each after a line of output
  int mensagens_opencode = 0;  // assistant messages in OpenCode's database
};

// The shapes measured, the first one (many small Claude Code sessions) the
// one compared with ccusage at length.
std::vector<Forma> formas_medidas();

struct Arvore {
  usage::FontesUso fontes;
  std::uint32_t arquivos = 0;                         // what a pass counts: the logs, and the database
  std::uint32_t novos = 0;                            // the records a first pass stores
  std::vector<std::filesystem::path> arquivos_lidos;  // every file a first pass reads
  std::uint64_t linhas = 0;
  bool so_claude = false;  // what ccusage reads is the whole tree
};

// Writes the tree of `forma` under the home folder `home`.
Arvore gerar(const std::filesystem::path& home, const Forma& forma);

}  // namespace morvik::bench
