/*
 * Compares the instruction sets the build lists in MORVIK_WHISPER_X86 with what CPUID reports, and
 * words the refusal when some are missing. One function splits the macro's text into names,
 * another turns CPUID bits into the same names, and a third subtracts the second set from the
 * first. The sets meet as plain strings, so a name must be spelled alike in the macro, in kKnown
 * and in the CPUID checks.
 */
#include "core/voice/processador.hpp"

#include <cpuid.h>

#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "core/base/idioma.hpp"

#ifndef MORVIK_WHISPER_X86
#error "MORVIK_WHISPER_X86 must list the instruction sets whisper.cpp is built for"
#endif

namespace morvik::voice {
namespace {

// The order of the build's list, which the message keeps.
constexpr std::array<std::string_view, 6> kKnown{"SSE42", "AVX", "F16C", "FMA", "AVX2", "BMI2"};

// Whether the system saves the AVX registers across task switches: the
// processor's bit alone does not make them usable.
bool system_keeps_avx_state(unsigned ecx1) {
  constexpr unsigned kOsxsave = 1u << 27;
  // Without OSXSAVE the xgetbv below is itself an illegal instruction, so this test has to come
  // first.
  if ((ecx1 & kOsxsave) == 0) return false;
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  // Bits 1 and 2 are the SSE and AVX register state; both must be set, so 0x7 passes and 0x3 does
  // not.
  return (low & 0x6u) == 0x6u;
}

}  // namespace

std::set<std::string> recogniser_instruction_sets() {
  std::set<std::string> sets;
  std::string_view list = MORVIK_WHISPER_X86;
  while (!list.empty()) {
    const auto comma = list.find(',');
    // Empty entries are skipped: "SSE42,,AVX" gives two names.
    if (comma != 0) sets.emplace(list.substr(0, comma));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return sets;
}

std::set<std::string> processor_instruction_sets() {
  std::set<std::string> sets;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return sets;
  const bool avx_usable = (ecx & (1u << 28)) != 0 && system_keeps_avx_state(ecx);
  if ((ecx & (1u << 20)) != 0) sets.emplace("SSE42");
  if (avx_usable) sets.emplace("AVX");
  if (avx_usable && (ecx & (1u << 29)) != 0) sets.emplace("F16C");
  if (avx_usable && (ecx & (1u << 12)) != 0) sets.emplace("FMA");
  unsigned ebx7 = 0, ecx7 = 0, edx7 = 0, eax7 = 0;
  if (__get_cpuid_count(7, 0, &eax7, &ebx7, &ecx7, &edx7) != 0) {
    if (avx_usable && (ebx7 & (1u << 5)) != 0) sets.emplace("AVX2");
    // BMI2 works on general registers, so it does not depend on avx_usable as AVX2 does.
    if ((ebx7 & (1u << 8)) != 0) sets.emplace("BMI2");
  }
  return sets;
}

std::optional<std::string> missing_instruction_sets(const std::set<std::string>& needed,
                                                    const std::set<std::string>& offered) {
  std::string missing;
  // Walking kKnown instead of `needed` gives the build's order, not the set's alphabetical one.
  for (const std::string_view name : kKnown) {
    const std::string key(name);
    if (!needed.contains(key) || offered.contains(key)) continue;
    if (!missing.empty()) missing += ", ";
    missing += key;
  }
  if (missing.empty()) return std::nullopt;
  return fmt::format(fmt::runtime(tr("este processador não tem {}, de que o reconhecimento de fala deste build "
                                     "precisa; o ditado não pode ser usado neste computador",
                                     "this processor lacks {}, which this build's speech recognition needs; "
                                     "dictation cannot be used on this computer")),
                     missing);
}

}  // namespace morvik::voice
