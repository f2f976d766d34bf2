#pragma once
#include <memory>
#include <span>
#include <string>

#include "core/base/erro.hpp"

struct whisper_context;

namespace morvik::voice {

// A loaded Whisper model. Shared by the thread that loaded it and the
// transcription worker; only read while transcribing.
class WhisperContext {
 public:
  explicit WhisperContext(whisper_context* context) : context_(context) {}
  ~WhisperContext();
  WhisperContext(const WhisperContext&) = delete;
  WhisperContext& operator=(const WhisperContext&) = delete;

  whisper_context* get() const { return context_; }

 private:
  whisper_context* context_;
};

// Loads the model on the CPU, without flash attention or token-level alignment.
Resultado<std::shared_ptr<WhisperContext>> load_whisper(const std::string& model_path);

// One full transcription of 16 kHz mono samples in Portuguese, greedy, with a
// fresh decoding state; the segments' texts joined and trimmed. An empty prompt
// leaves the initial prompt unset.
Resultado<std::string> transcribe(const WhisperContext& context, std::span<const float> samples,
                                  const std::string& prompt);

}  // namespace morvik::voice
