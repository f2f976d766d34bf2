#include "desktop/paineis/saida_agrupada.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/json_writer.hpp"
#include "core/base/thread_body.hpp"

namespace morvik::paineis {
namespace {

constexpr std::string_view kAlvo = "app_lib::paineis";

// The terminal's text is valid UTF-8 already, so it is only escaped, without
// the generic payload's check of every character.
std::string output_payload(std::string_view pane, std::string_view text) {
  json::Writer out;
  out.begin_object();
  out.key("pane");
  out.string(pane);
  out.key("text");
  out.string(text);
  out.end_object();
  return out.take();
}

}  // namespace

struct OutputCoalescer::Pane {
  Pane(std::string id, Clock::time_point due) : id(std::move(id)), due(due) {}
  const std::string id;
  // Held from taking the waiting text until the UI has it, so two sends of
  // one pane never pass each other. Emitting never blocks and takes no lock
  // of ours, so holding it there cannot stall another pane.
  std::mutex sending;
  std::string waiting;    // under mutex_
  Clock::time_point due;  // under mutex_: when the pane's window ends
};

OutputCoalescer::OutputCoalescer(Ui& ui, std::chrono::milliseconds window, std::size_t limit)
    : ui_(ui),
      window_(window),
      limit_(limit),
      timer_([this] { run_thread_body(kAlvo, "da saída agrupada", [this] { run_timer(); }); }) {}

OutputCoalescer::~OutputCoalescer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  timer_.join();
}

void OutputCoalescer::output(const std::string& pane, std::string text) {
  if (text.empty()) return;
  std::shared_ptr<Pane> send_now;
  {
    std::lock_guard lock(mutex_);
    auto found = panes_.find(pane);
    if (found == panes_.end()) {
      found = panes_.emplace(pane, std::make_shared<Pane>(pane, Clock::now() + window_)).first;
      send_now = found->second;
      wake_.notify_one();
    }
    std::string& waiting = found->second->waiting;
    if (waiting.empty()) {
      waiting = std::move(text);
    } else {
      waiting.append(text);
    }
    if (waiting.size() >= limit_) send_now = found->second;
  }
  if (send_now) send_waiting(*send_now);
}

void OutputCoalescer::flush(const std::string& pane) {
  std::shared_ptr<Pane> found;
  {
    std::lock_guard lock(mutex_);
    const auto it = panes_.find(pane);
    if (it == panes_.end()) return;
    found = it->second;
  }
  send_waiting(*found);
}

void OutputCoalescer::send_waiting(Pane& pane) {
  const std::lock_guard sending(pane.sending);
  std::string text;
  {
    std::lock_guard lock(mutex_);
    text = std::exchange(pane.waiting, std::string());
  }
  if (text.empty()) return;
  ui_.emit(kSaidaDoPainel, output_payload(pane.id, text));
}

void OutputCoalescer::run_timer() {
  std::unique_lock lock(mutex_);
  std::vector<std::shared_ptr<Pane>> due;
  while (!stopping_) {
    const auto now = Clock::now();
    std::optional<Clock::time_point> next;
    for (auto it = panes_.begin(); it != panes_.end();) {
      Pane& pane = *it->second;
      if (pane.due <= now) {
        // A window without output and with no send under way ends the
        // pane's busy spell; one with a send under way is looked at again.
        if (pane.waiting.empty() && pane.sending.try_lock()) {
          pane.sending.unlock();
          it = panes_.erase(it);
          continue;
        }
        if (!pane.waiting.empty()) due.push_back(it->second);
        pane.due = now + window_;
      }
      next = next ? std::min(*next, pane.due) : pane.due;
      ++it;
    }
    if (!due.empty()) {
      lock.unlock();
      for (const auto& pane : due) run_round(kAlvo, "da saída agrupada", [&] { send_waiting(*pane); });
      due.clear();
      lock.lock();
      continue;
    }
    if (next) {
      wake_.wait_until(lock, *next);
    } else {
      wake_.wait(lock);
    }
  }
}

}  // namespace morvik::paineis
