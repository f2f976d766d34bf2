/*
 * Loads a Whisper model and turns samples into text, reporting failures as Resultado errors
 * instead of exceptions from the library. load_whisper refuses a bad path or an unsuitable
 * processor before it calls the library, then hands the context to a shared WhisperContext that
 * frees it. transcribe borrows that context and keeps its decoding results in a state of its own.
 * Both open a LibraryErrors first, so that what the library logs on this thread during the call
 * can become the error's reason.
 */
#include "core/voice/recognition.hpp"

#include <fmt/format.h>
#include <whisper.h>

#include <exception>
#include <mutex>

#include "core/base/idioma.hpp"
#include "core/base/utf8.hpp"
#include "core/voice/processador.hpp"

namespace morvik::voice {

namespace {

// The library prints its progress to the console unless told otherwise; its
// error lines are kept per thread so a failure can say what went wrong.
thread_local std::string library_errors;
thread_local bool continuing_error = false;

void on_library_log(ggml_log_level level, const char* text, void*) {
  if (text == nullptr) return;
  // A continuation line carries no severity of its own, so it follows the line before it: kept
  // after an error, dropped after an info line.
  if (level == GGML_LOG_LEVEL_ERROR || (level == GGML_LOG_LEVEL_CONT && continuing_error)) {
    library_errors += text;
    continuing_error = true;
  } else {
    continuing_error = false;
  }
}

// Collects the library's error lines for the span of one call.
class LibraryErrors {
 public:
  // The log callback is global to the process and is installed once; the buffer belongs to the
  // thread, so a second LibraryErrors on the same thread would wipe what the first had collected.
  LibraryErrors() {
    static std::once_flag silenced;
    std::call_once(silenced, [] { whisper_log_set(on_library_log, nullptr); });
    library_errors.clear();
    continuing_error = false;
  }
  ~LibraryErrors() { library_errors.clear(); }

  std::string describe(std::string_view fallback) const {
    const std::string_view trimmed = trim_unicode_whitespace(library_errors);
    return trimmed.empty() ? std::string(fallback) : std::string(trimmed);
  }
};

std::string load_failed(std::string_view reason) {
  return fmt::format(fmt::runtime(tr("não foi possível carregar o Whisper: {}", "could not load Whisper: {}")), reason);
}

}  // namespace

WhisperContext::~WhisperContext() { whisper_free(context_); }

Resultado<std::shared_ptr<WhisperContext>> load_whisper(const std::string& model_path) {
  LibraryErrors errors;
  // c_str() would end at an embedded NUL, so "a\0b" would open the file "a".
  if (model_path.find('\0') != std::string::npos || !is_valid_utf8(model_path)) {
    return falha(load_failed(tr("caminho inválido", "invalid path")));
  }
  // Checked before the library runs any of its own code on this processor.
  if (auto unsupported = missing_instruction_sets(recogniser_instruction_sets(), processor_instruction_sets())) {
    // This message is a full sentence already and goes out without the load_failed prefix.
    return falha(std::move(*unsupported));
  }
  whisper_context_params params = whisper_context_default_params();
  params.use_gpu = false;
  params.flash_attn = false;
  params.dtw_token_timestamps = false;
  whisper_context* context = nullptr;
  try {
    context = whisper_init_from_file_with_params(model_path.c_str(), params);
  } catch (const std::exception& e) {
    return falha(load_failed(e.what()));
  }
  if (context == nullptr) return falha(load_failed(errors.describe(tr("modelo inválido", "invalid model"))));
  return std::make_shared<WhisperContext>(context);
}

Resultado<std::string> transcribe(const WhisperContext& context, std::span<const float> samples,
                                  const std::string& prompt) {
  LibraryErrors errors;
  whisper_state* state = nullptr;
  try {
    state = whisper_init_state(context.get());
  } catch (const std::exception& e) {
    return falha(e.what());
  }
  if (state == nullptr) return falha(errors.describe("whisper_init_state"));
  // Frees the state on the returns below; the segment texts point into it and are copied into
  // `text` before that.
  const std::unique_ptr<whisper_state, void (*)(whisper_state*)> owned(state, whisper_free_state);

  whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  params.greedy.best_of = 1;
  params.language = "pt";
  params.translate = false;
  params.no_timestamps = true;
  params.print_special = false;
  params.print_progress = false;
  params.print_realtime = false;
  params.print_timestamps = false;
  // The library borrows this pointer; `prompt` outlives the call that reads it.
  params.initial_prompt = prompt.empty() ? nullptr : prompt.c_str();

  int result = 0;
  try {
    result = whisper_full_with_state(context.get(), state, params, samples.data(), static_cast<int>(samples.size()));
  } catch (const std::exception& e) {
    return falha(fmt::format(fmt::runtime(tr("Whisper falhou: {}", "Whisper failed: {}")), e.what()));
  }
  if (result != 0) {
    // When the library logged no error, the reason is the bare result, as in "código -1".
    return falha(fmt::format(fmt::runtime(tr("Whisper falhou: {}", "Whisper failed: {}")),
                             errors.describe(fmt::format("{} {}", tr("código", "code"), result))));
  }

  std::string text;
  const int segments = whisper_full_n_segments_from_state(state);
  for (int i = 0; i < segments; ++i) {
    const char* segment = whisper_full_get_segment_text_from_state(state, i);
    // A segment with broken UTF-8 is left out whole and the others are kept, so the joined text
    // stays valid. No segments at all gives an empty text, not an error.
    if (segment == nullptr || !is_valid_utf8(segment)) continue;
    text += segment;
  }
  return std::string(trim_unicode_whitespace(text));
}

}  // namespace morvik::voice
