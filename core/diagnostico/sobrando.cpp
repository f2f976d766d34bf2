/*
 * Compares a listing of running processes with the registry to find pane processes that outlived
 * their pane or their run of the application, and agents running outside it. A pid counts as the
 * registered process only together with its start time, since pids are reused. Ending a leftover
 * repeats the classification on the listing it is given, then asks for the current start time
 * before each kill, because the listing may be out of date. No state is kept between calls.
 */
#include "core/diagnostico/sobrando.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <string_view>

#include "core/base/ascii.hpp"
#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"

namespace morvik::diagnostico {
namespace {

using plataforma::ProcessInfo;

// Bounds the walk up the parents, which also ends it when the parent pids form a loop.
constexpr std::size_t kMaxAncestors = 64;
constexpr std::size_t kMaxOutsideAgents = 50;

bool contains(const std::vector<std::uint32_t>& ids, std::uint32_t pid) {
  return std::find(ids.begin(), ids.end(), pid) != ids.end();
}

bool is_meter(const ProcessInfo& process) {
  return process.command_line.find("MorvikMedidor") != std::string::npos ||
         process.command_line.find("ZandorethMedidor") != std::string::npos;
}

bool any_listed_meter(const std::vector<ProcessInfo>& listing, std::uint32_t pid) {
  return std::any_of(listing.begin(), listing.end(),
                     [pid](const ProcessInfo& p) { return p.pid == pid && is_meter(p); });
}

// The index points into `listing`, which must outlive it and stay unchanged while it is used.
ProcessIndex index_of(const std::vector<ProcessInfo>& listing) {
  ProcessIndex index;
  for (const auto& process : listing) index[process.pid] = &process;  // a later duplicate wins
  return index;
}

void sort_by_pid(auto& records) {
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
}

bool chain_meets(const std::unordered_set<std::uint32_t>& chain, const std::unordered_set<std::uint32_t>& set) {
  return std::any_of(chain.begin(), chain.end(), [&](std::uint32_t id) { return set.contains(id); });
}

}  // namespace

bool is_agent_process(const ProcessInfo& process) {
  const std::string_view line = process.command_line;
  // The text before the first " -" is taken as the program's path, so options do not count:
  // "/Applications/X.app/Contents/MacOS/claude --v" is rejected, while "claude --dir
  // /X.app/Contents/" is not. Without " -" the whole line is searched.
  if (line.substr(0, line.find(" -")).find(".app/Contents/") != std::string_view::npos) return false;
  const std::string name = ascii_lowered(process.name);
  if (name.empty()) return false;
  static constexpr std::array<std::string_view, 5> kAgents = {"agy", "codex", "claude", "opencode", "antigravity"};
  if (std::find(kAgents.begin(), kAgents.end(), name) != kAgents.end()) return true;
  // For node the name says nothing about the program it runs, so its arguments decide.
  if (name != "node") return false;
  static constexpr std::array<std::string_view, 7> kComponents = {"claude",      "codex",       "opencode",   "agy",
                                                                  "antigravity", "claude-code", "opencode-ai"};
  const auto words = split_unicode_whitespace(line);
  // Starts at 1, as the first word is node itself. Each word is split at both kinds of slash and a
  // whole component must match: "/lib/node_modules/codex/bin/x.js" matches by "codex", but
  // "codex.js" alone would not.
  for (std::size_t w = 1; w < words.size(); ++w) {
    std::string_view rest = words[w];
    while (true) {
      const auto cut = rest.find_first_of("\\/");
      const std::string component = ascii_lowered(rest.substr(0, cut));
      if (std::find(kComponents.begin(), kComponents.end(), component) != kComponents.end()) return true;
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  return false;
}

// The chain includes `pid` itself, even when it is not listed. With 30 under 20 under 1 the result
// is 30, 20 and 1. Callers rely on this to treat a process and its ancestors alike.
std::unordered_set<std::uint32_t> ancestor_chain(const ProcessIndex& index, std::uint32_t pid) {
  std::unordered_set<std::uint32_t> chain;
  for (std::size_t steps = 0; steps < kMaxAncestors; ++steps) {
    chain.insert(pid);
    if (index.empty()) break;
    const auto found = index.find(pid);
    if (found == index.end()) break;
    const std::uint32_t parent = found->second->parent_pid;
    if (parent == 0 || parent == pid) break;
    pid = parent;
  }
  return chain;
}

// `order` grows while it is walked, so each process found has its own children looked up later;
// `seen` stops loops and duplicates. If 10 has the children 11 and 12, and 11 has 13, the order is
// 10, 11, 12, 13. Dropping the root and reversing gives 13, 12, 11: descendants before their
// parents.
std::vector<std::uint32_t> process_descendants(const std::vector<ProcessInfo>& listing, std::uint32_t root) {
  std::vector<std::uint32_t> order = {root};
  std::unordered_set<std::uint32_t> seen = {root};
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (const auto& process : listing) {
      if (process.parent_pid == order[i] && seen.insert(process.pid).second) order.push_back(process.pid);
    }
  }
  order.erase(order.begin());
  std::reverse(order.begin(), order.end());
  return order;
}

ClassificacaoProcessos classify_processes(const std::vector<ProcessInfo>& listing, const std::vector<Entrada>& registry,
                                          const ContextoPaineis& context) {
  const ProcessIndex index = index_of(listing);
  const auto own_ancestors = ancestor_chain(index, context.pid_proprio);
  std::unordered_set<std::uint32_t> registered;
  ClassificacaoProcessos result;

  for (const auto& entry : registry) {
    const auto found = index.find(entry.pid);
    if (found == index.end() || found->second->start_time != entry.inicio) continue;
    const ProcessInfo& process = *found->second;
    // Noted before the checks below, so a registered process that is not reported as left over
    // does not turn up among the outside agents either.
    registered.insert(entry.pid);
    if (is_meter(process) || contains(context.pids_vivos, entry.pid) || contains(context.pids_fechados, entry.pid) ||
        own_ancestors.contains(entry.pid)) {
      continue;
    }
    const char* left_behind = tr("Ficou para trás quando o Morvik fechou sem encerrar o painel.",
                                 "It was left behind when Morvik closed without ending the pane.");
    const char* reason = left_behind;
    // An entry of this run gets the closed-pane reason unless its parent is 1, the usual sign that
    // the original parent is gone. For an entry of another run, the application's pid and start
    // time tell whether that run is still alive; if so, the process is its business and is not
    // reported.
    if (entry.app_pid == context.pid_proprio) {
      if (process.parent_pid != 1) {
        reason = tr("O painel foi fechado e o processo não saiu.", "The pane was closed and the process did not exit.");
      }
    } else if (!index.empty()) {
      const auto app = index.find(entry.app_pid);
      if (app != index.end() && app->second->start_time == entry.app_inicio) continue;  // that run still lives
    }
    result.sobrando.push_back(
        {process.pid, process.parent_pid, process.start_time, process.name, entry.painel, reason});
  }

  // Agents at or below any of these are already accounted for. The leftovers must be known by now,
  // so this follows the registry loop.
  std::unordered_set<std::uint32_t> excluded = {context.pid_proprio};
  excluded.insert(context.pids_vivos.begin(), context.pids_vivos.end());
  for (const auto& leftover : result.sobrando) excluded.insert(leftover.pid);
  for (const auto& process : listing) {
    if (is_meter(process)) excluded.insert(process.pid);
  }

  struct Candidate {
    const ProcessInfo* process;
    std::unordered_set<std::uint32_t> chain;
  };
  // Two rounds are needed because a child can be listed before its parent: all candidates must be
  // known before one can be judged to be below another. The chains are kept for the second round.
  std::vector<Candidate> candidates;
  std::unordered_set<std::uint32_t> candidate_ids;
  for (const auto& process : listing) {
    if (!is_agent_process(process) || registered.contains(process.pid)) continue;
    auto chain = ancestor_chain(index, process.pid);
    if (chain_meets(chain, excluded)) continue;
    candidate_ids.insert(process.pid);
    candidates.push_back({&process, std::move(chain)});
  }
  for (const auto& candidate : candidates) {
    // Only the topmost agent is reported. If a node wrapper 40 runs codex 41, the chain of 41
    // contains 40, so 41 is dropped. The chain also holds the candidate itself, which must not
    // count.
    const bool under_another = std::any_of(candidate.chain.begin(), candidate.chain.end(), [&](std::uint32_t id) {
      return id != candidate.process->pid && candidate_ids.contains(id);
    });
    if (!under_another) {
      result.agentes_fora.push_back({candidate.process->name, candidate.process->pid, candidate.process->parent_pid});
    }
  }
  sort_by_pid(result.agentes_fora);
  // Cut after sorting, so the lowest pids are the ones that stay.
  if (result.agentes_fora.size() > kMaxOutsideAgents) result.agentes_fora.resize(kMaxOutsideAgents);
  sort_by_pid(result.sobrando);
  return result;
}

Resultado<void> end_leftover_process(std::uint32_t pid, const std::string& inicio,
                                     const std::vector<ProcessInfo>& listing, const std::vector<Entrada>& registry,
                                     const ContextoPaineis& context, const KillOperation& kill,
                                     const StartTimeOperation& start_time) {
  const ProcessIndex index = index_of(listing);
  const auto own_ancestors = ancestor_chain(index, context.pid_proprio);
  // The chain holds this process and its ancestors; ending one of those could take the application
  // down too. This and the next two checks come before the classification to give a more exact
  // message.
  if (own_ancestors.contains(pid))
    return falha(tr("Esse processo é o próprio Morvik.", "That process is Morvik itself."));
  if (any_listed_meter(listing, pid)) {
    return falha(tr("Esse processo é o medidor da barra de menus.", "That process is the menu bar meter."));
  }
  if (contains(context.pids_vivos, pid)) {
    return falha(tr("Esse processo pertence a um painel aberto.", "That process belongs to an open pane."));
  }
  const auto no_longer = [] {
    return falha(tr("Esse processo já não está sobrando.", "That process is no longer left over."));
  };
  const auto classification = classify_processes(listing, registry, context);
  // The start time must match as well, so a request made for an earlier process with this pid is
  // refused.
  const bool still_leftover =
      std::any_of(classification.sobrando.begin(), classification.sobrando.end(),
                  [&](const ProcessoSobrando& p) { return p.pid == pid && p.inicio == inicio; });
  if (!still_leftover) return no_longer();
  // The listing only shows the past. This asks whether the pid still belongs to the same process
  // right before anything is ended.
  const auto now = start_time(pid);
  if (!now || *now != inicio) return no_longer();

  for (std::uint32_t descendant : process_descendants(listing, pid)) {
    // Processes of open panes, the meter and this process's own line are spared even when they sit
    // below the leftover.
    if (own_ancestors.contains(descendant) || contains(context.pids_vivos, descendant) ||
        any_listed_meter(listing, descendant)) {
      continue;
    }
    // The snapshot is older than the kill: a descendant that ended since may
    // have left its pid to another program, which is spared.
    const auto listed = index.find(descendant);
    // Without a start time in the listing there is nothing to compare with, so the descendant is
    // left running.
    if (listed == index.end() || listed->second->start_time.empty()) continue;
    const auto started = start_time(descendant);
    if (!started || *started != listed->second->start_time) continue;
    (void)kill(descendant);
  }
  // The root goes last, and only its result decides the outcome; a descendant that could not be
  // ended is not reported.
  if (auto killed = kill(pid); !killed) {
    return falha(
        fmt::format(fmt::runtime(tr("Não consegui encerrar o processo {}: {}", "Could not end process {}: {}")), pid,
                    killed.error().texto));
  }
  return {};
}

}  // namespace morvik::diagnostico
