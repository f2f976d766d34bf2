#pragma once
#include <chrono>
#include <functional>
#include <memory>

#include "desktop/atualizacao/servico.hpp"

namespace morvik::atualizacao {

inline constexpr std::chrono::seconds kPrimeiraChecagem{30};
inline constexpr std::chrono::seconds kIntervaloChecagem{21'600};

// Waits the given time; false ends the loop (only a test's clock says so).
using Dormir = std::function<bool(std::chrono::seconds)>;

// The update thread's body: waits 30 s, then checks and announces what
// changed, then waits 21,600 s and checks again.
void update_check_loop(const std::shared_ptr<ServicoAtualizacao>& servico, const Anunciar& anunciar,
                       const Dormir& dormir);

// Starts the loop on a detached thread that sleeps for real and runs until
// the process ends.
void lancar_checagem_atualizacao(std::shared_ptr<ServicoAtualizacao> servico, Anunciar anunciar);

}  // namespace morvik::atualizacao
