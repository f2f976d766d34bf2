#pragma once
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/voice/sessao_ditado.hpp"

namespace morvik::test {

// Speech at one of a few loudness levels, so a fake recogniser can tell the
// segments apart: level n is a constant amplitude of n / 20.
inline std::vector<float> speech(int level, double seconds) {
  return std::vector<float>(static_cast<std::size_t>(seconds * 16'000), static_cast<float>(level) / 20.0f);
}

inline std::vector<float> silence(double seconds) {
  return std::vector<float>(static_cast<std::size_t>(seconds * 16'000));
}

// Names each segment by its loudest level: "fala 3". Two levels stand for
// speech the model hears as blank and speech it fails on.
class FakeRecognizer final : public voice::Reconhecedor {
 public:
  static constexpr int blank_level = 9;
  static constexpr int failing_level = 10;

  Resultado<std::string> transcrever(std::span<const float> samples, const std::string& prompt) override {
    float loudest = 0.0f;
    for (float sample : samples) loudest = std::max(loudest, std::abs(sample));
    const int level = static_cast<int>(std::lround(loudest * 20.0f));
    {
      std::lock_guard guard(lock_);
      prompts_.push_back(prompt);
    }
    if (level == failing_level) return falha("o reconhecedor falhou");
    if (level == blank_level) return std::string(" \n ");
    return fmt::format("  fala {} ", level);
  }

  std::vector<std::string> prompts() const {
    std::lock_guard guard(lock_);
    return prompts_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> prompts_;
};

// An engine the test drives by hand through its remote, which outlives the
// engine: it reports whatever the test tells it to.
class FakeMotor final : public voice::MotorDitado {
 public:
  class Remote {
   public:
    void report(voice::EventoDitado evento) {
      std::lock_guard guard(lock_);
      eventos_.send(std::move(evento));
    }
    bool stopped() const {
      std::lock_guard guard(lock_);
      return stopped_;
    }

   private:
    friend class FakeMotor;
    mutable std::mutex lock_;
    voice::Sender<voice::EventoDitado> eventos_;
    voice::Sender<std::string> avisos_;
    bool stopped_ = false;
  };

  explicit FakeMotor(std::shared_ptr<Remote> remote) : remote_(std::move(remote)) {}

  workspace::Motor motor() const override { return workspace::Motor::mac; }
  Resultado<void> iniciar(std::vector<std::string>, voice::Sender<voice::EventoDitado> eventos) override {
    std::lock_guard guard(remote_->lock_);
    remote_->eventos_ = std::move(eventos);
    return {};
  }
  void audio(std::span<const float>, std::uint32_t, std::uint16_t) override {}
  void fechar_trecho() override {}
  void cancelar_trecho() override {}
  void parar() override {
    std::lock_guard guard(remote_->lock_);
    remote_->eventos_.reset();
    remote_->avisos_.reset();
    remote_->stopped_ = true;
  }
  void trocar_emissor(voice::Sender<std::string> avisos) override {
    std::lock_guard guard(remote_->lock_);
    remote_->avisos_ = std::move(avisos);
  }

 private:
  std::shared_ptr<Remote> remote_;
};

// A microphone that records whether it runs; the test feeds audio itself,
// through `deliver` as the capture thread would once it has started.
class FakeCapture final : public voice::CapturaDitado {
 public:
  std::optional<std::string> start_error;  // set: `iniciar` fails with it

  bool stopped() const {
    std::lock_guard guard(lock_);
    return stopped_;
  }
  bool started() const {
    std::lock_guard guard(lock_);
    return static_cast<bool>(receptor_);
  }
  // False when the capture is not running.
  bool deliver(std::span<const float> samples, std::uint32_t sample_rate = 16'000, std::uint16_t channels = 1) {
    std::lock_guard guard(lock_);
    if (!receptor_ || stopped_) return false;
    receptor_(samples, sample_rate, channels);
    return true;
  }

 protected:
  Resultado<void> start(voice::ReceptorAudio receptor) override {
    if (start_error) return falha(*start_error);
    std::lock_guard guard(lock_);
    receptor_ = std::move(receptor);
    return {};
  }
  void stop() override {
    voice::ReceptorAudio released;
    std::lock_guard guard(lock_);
    stopped_ = true;
    released = std::move(receptor_);
  }

 private:
  mutable std::mutex lock_;
  voice::ReceptorAudio receptor_;
  bool stopped_ = false;
};

}  // namespace morvik::test
