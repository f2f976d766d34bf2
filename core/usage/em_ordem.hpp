#pragma once
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace morvik::usage {

struct NadaAntesDeEsperar {
  void operator()() const {}
};

// Runs `ler(i)` for every i below `total` on `leitores` threads of its own and
// hands each answer to `gravar(i, answer)` on the calling thread, in the order
// of i, as if the two had run one after the other. Readers never get more
// than `adiante` items ahead of the last one handed over, so at most that many
// answers are held at once whatever the size of the work. An answer handed
// over is freed on a reader thread (one that has not finished), so the thread
// that stores does not also spend its time freeing what the readers built.
// Whenever the next answer is not ready, `antes_de_esperar()` runs on the
// calling thread before it waits (to commit what it stored, say).
// `ler` runs on other threads and must not throw; `gravar` and
// `antes_de_esperar` may throw once every reader is told to stop.
template <class Answer, class Ler, class Gravar, class Esperar = NadaAntesDeEsperar>
void ler_em_paralelo_em_ordem(std::size_t total, unsigned leitores, std::size_t adiante, Ler ler, Gravar gravar,
                              Esperar antes_de_esperar = {}) {
  adiante = std::max<std::size_t>(adiante, 1);
  std::mutex mutex;
  // Two conditions, so a hand-over wakes one reader and a finished read
  // wakes the storing thread only when it waits for that very answer: with
  // one condition, every hand-over woke every reader to find one item free.
  std::condition_variable room;   // a reader may claim an item
  std::condition_variable ready;  // the answer the calling thread waits for
  std::vector<std::optional<Answer>> answers(std::min(adiante, total));
  std::size_t claimed = 0;    // items handed to readers
  std::size_t taken = 0;      // items handed over to `gravar`
  std::vector<Answer> spent;  // handed over, for the next reader to free
  bool stop = false;

  auto reader = [&] {
    for (;;) {
      std::size_t i = 0;
      std::vector<Answer> to_free;
      {
        std::unique_lock lock(mutex);
        room.wait(lock, [&] { return stop || claimed >= total || claimed < taken + adiante; });
        if (stop || claimed >= total) return;
        i = claimed++;
        // The readers still waiting have nothing left to claim.
        if (claimed == total) room.notify_all();
        to_free.swap(spent);
      }
      to_free.clear();
      Answer answer = ler(i);
      std::lock_guard lock(mutex);
      answers[i % answers.size()].emplace(std::move(answer));
      if (i == taken) ready.notify_one();
    }
  };
  std::vector<std::jthread> threads;
  const unsigned count = static_cast<unsigned>(std::min<std::size_t>(std::max(leitores, 1u), total));
  threads.reserve(count);
  auto stop_readers = [&] {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    room.notify_all();
    threads.clear();
  };
  for (unsigned t = 0; t < count; ++t) threads.emplace_back(reader);

  std::optional<Answer> stored;  // the last one handed over
  try {
    for (std::size_t i = 0; i < total; ++i) {
      Answer answer = [&] {
        std::unique_lock lock(mutex);
        if (stored) spent.push_back(std::move(*stored));
        stored.reset();
        std::optional<Answer>& slot = answers[i % answers.size()];
        if (!slot) {
          lock.unlock();
          antes_de_esperar();
          lock.lock();
        }
        ready.wait(lock, [&] { return slot.has_value(); });
        Answer out = std::move(*slot);
        slot.reset();
        ++taken;
        room.notify_one();
        return out;
      }();
      gravar(i, answer);
      stored.emplace(std::move(answer));
    }
  } catch (...) {
    stop_readers();
    throw;
  }
  stop_readers();
}

}  // namespace morvik::usage
