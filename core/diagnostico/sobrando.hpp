#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/base/erro.hpp"
#include "core/diagnostico/entrada.hpp"
#include "core/plataforma/processos.hpp"

namespace morvik::diagnostico {

// What the caller knows of its own terminals, taken right before each call.
struct ContextoPaineis {
  std::vector<std::uint32_t> pids_vivos;     // children of open terminals
  std::vector<std::uint32_t> pids_fechados;  // children of terminals closed less than 15 s ago
  std::uint32_t pid_proprio = 0;
};

struct ProcessoSobrando {
  std::uint32_t pid = 0;
  std::uint32_t ppid = 0;
  std::string inicio;
  std::string nome;
  std::string painel;
  std::string motivo;

  bool operator==(const ProcessoSobrando&) const = default;
};

struct AgenteFora {
  std::string nome;
  std::uint32_t pid = 0;
  std::uint32_t ppid = 0;

  bool operator==(const AgenteFora&) const = default;
};

struct ClassificacaoProcessos {
  std::vector<ProcessoSobrando> sobrando;  // sorted by pid
  std::vector<AgenteFora> agentes_fora;    // sorted by pid, at most 50
};

using ProcessIndex = std::unordered_map<std::uint32_t, const plataforma::ProcessInfo*>;

ClassificacaoProcessos classify_processes(const std::vector<plataforma::ProcessInfo>& listing,
                                          const std::vector<Entrada>& registry, const ContextoPaineis& context);

using KillOperation = std::function<Resultado<void>(std::uint32_t pid)>;
using StartTimeOperation = std::function<std::optional<std::string>(std::uint32_t pid)>;

// Ends a leftover the user picked, after re-checking that it still is one and
// is none of the processes that must never be ended.
Resultado<void> end_leftover_process(std::uint32_t pid, const std::string& inicio,
                                     const std::vector<plataforma::ProcessInfo>& listing,
                                     const std::vector<Entrada>& registry, const ContextoPaineis& context,
                                     const KillOperation& kill, const StartTimeOperation& start_time);

bool is_agent_process(const plataforma::ProcessInfo& process);

// The process and its ancestors, at most 64 ids.
std::unordered_set<std::uint32_t> ancestor_chain(const ProcessIndex& index, std::uint32_t pid);

// Every descendant of `root`, deepest first.
std::vector<std::uint32_t> process_descendants(const std::vector<plataforma::ProcessInfo>& listing, std::uint32_t root);

}  // namespace morvik::diagnostico
