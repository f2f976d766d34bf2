/*
 * Drives the update service through a scripted updater, so each check and install gets the answer
 * a test chose. The service owns the fake, and the fixture keeps a plain pointer to it for
 * scripting and counting. A test sets an answer, runs a check or an install, then compares the
 * returned value, the stored status and the announcements gathered by `anunciar`. Checks only
 * return their change and leave announcing to the caller, while an install announces its own
 * steps. Both the fake and the event list are locked because one test installs from a second
 * thread.
 */
#include "desktop/atualizacao/servico.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/base/idioma.hpp"
#include "desktop/atualizacao/checagem.hpp"
#include "tests/support/log_capture.hpp"

namespace morvik::atualizacao {
namespace {

using S = SituacaoAtualizacao;

// An updater whose answers the test scripts; an install can be held until
// the test lets it fail.
class AtualizadorFalso final : public Atualizador {
 public:
  Resultado<std::optional<Oferta>> verificar() override {
    std::lock_guard lock(mutex);
    ++checks;
    // The flag is cleared as it is read, so one check throws and the next answers normally. The
    // throwing check has already been counted, and the scripted answers are left untouched.
    if (std::exchange(throw_next, false)) throw std::runtime_error("resposta truncada");
    // With no script at all a check succeeds and finds nothing, which is not the same as a failed
    // check.
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    // The last answer stays in the queue and serves later checks too: after one `offer("0.3.0")`,
    // two checks both find 0.3.0.
    if (answers.size() > 1) answers.pop_front();
    if (answer && *answer) found = (*answer)->versao;
    return answer;
  }
  void tomar_pendente() override {
    std::lock_guard lock(mutex);
    // With nothing newly found, the earlier pending version is kept, so an install tried again
    // without a check in between still has its release.
    if (found) pending = std::exchange(found, std::nullopt);
  }
  void descartar_pendente() override {
    std::lock_guard lock(mutex);
    found.reset();
    pending.reset();
  }
  Resultado<void> baixar_e_instalar() override {
    std::unique_lock lock(mutex);
    // "none" would show that an install began without a version having been taken first.
    installs.push_back(pending.value_or("none"));
    // Waiting gives up the mutex, so the test can still script answers and call `release` while
    // the install is held. When `hold` is already false it goes straight through.
    released.wait(lock, [&] { return !hold; });
    // An install here can only fail, and with a text unlike the one the service reports, so the
    // tests can tell that the raw error is replaced.
    return falha("HTTP 404");
  }

  void offer(const std::string& versao, std::optional<std::string> notas = std::nullopt) {
    std::lock_guard lock(mutex);
    // Replaces the whole script, so answers left from an earlier step cannot come first.
    answers = {Oferta{versao, std::move(notas)}};
  }
  void nothing() {
    std::lock_guard lock(mutex);
    answers = {std::optional<Oferta>{}};
  }
  void fail_check() {
    std::lock_guard lock(mutex);
    answers = {falha("tempo esgotado")};
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      hold = false;
    }
    // Notified after the lock is given up, so the woken install does not run straight into a held
    // mutex.
    released.notify_all();
  }

  std::mutex mutex;
  std::condition_variable released;
  std::deque<Resultado<std::optional<Oferta>>> answers;
  std::optional<std::string> found, pending;
  std::vector<std::string> installs;
  int checks = 0;
  bool hold = false;
  bool throw_next = false;
};

struct Servico : ::testing::Test {
  // Declared before `servico`, whose initializer takes ownership of it; the pointer is good only
  // while the service lives.
  AtualizadorFalso* fake = new AtualizadorFalso;
  std::shared_ptr<ServicoAtualizacao> servico =
      std::make_shared<ServicoAtualizacao>(std::unique_ptr<Atualizador>(fake));
  std::mutex events_mutex;
  std::vector<StatusAtualizacao> events;
  Anunciar anunciar = [this](const StatusAtualizacao& s) {
    std::lock_guard lock(events_mutex);
    events.push_back(s);
  };

  // The language is global and one test switches it, so each test starts by setting it back.
  Servico() { set_global_language(false); }

  // One cycle as the update thread runs it: announce what changed.
  void cycle() {
    if (auto s = checar_atualizacao(*servico)) anunciar(*s);
  }
  std::vector<StatusAtualizacao> taken_events() {
    std::lock_guard lock(events_mutex);
    // Empties the list, so each comparison covers only what was announced since the last call.
    return std::exchange(events, {});
  }
};

StatusAtualizacao offered(const char* versao, std::optional<std::string> notas = std::nullopt) {
  return {S::disponivel, versao, std::move(notas), std::nullopt};
}

TEST_F(Servico, StartsWithNothingAndChecksFirstAfterThirtySecondsThenEverySixHours) {
  EXPECT_EQ(update_status_to_json(estado_atualizacao(*servico)),
            R"({"situacao":"nenhuma","versao":null,"notas":null,"erro":null})");
  fake->offer("0.3.0", "  notas");
  std::vector<std::chrono::seconds> waits;
  std::vector<int> checks_before_wait;
  // The callback stands in for the wait before each check, and its false ends the loop: three
  // waits therefore give two checks, seen as counts 0, 1 and 2.
  update_check_loop(servico, anunciar, [&](std::chrono::seconds wait) {
    waits.push_back(wait);
    checks_before_wait.push_back(fake->checks);
    return waits.size() < 3;
  });
  EXPECT_EQ(waits, (std::vector<std::chrono::seconds>{std::chrono::seconds(30), std::chrono::seconds(21'600),
                                                      std::chrono::seconds(21'600)}));
  EXPECT_EQ(checks_before_wait, (std::vector<int>{0, 1, 2}));
  // The same version found twice is one announcement.
  EXPECT_EQ(taken_events(), (std::vector<StatusAtualizacao>{offered("0.3.0", "  notas")}));
  EXPECT_EQ(update_status_to_json(estado_atualizacao(*servico)),
            R"({"situacao":"disponivel","versao":"0.3.0","notas":"  notas","erro":null})");
}

// A check that throws is logged and the next one runs at its time.
TEST_F(Servico, ACheckThatThrowsIsLoggedAndTheLoopGoesOn) {
  morvik::test::LogCapture log;
  fake->offer("0.3.0");
  // The first check throws and the second finds 0.3.0, which gives two checks but one
  // announcement.
  fake->throw_next = true;
  int waits = 0;
  update_check_loop(servico, anunciar, [&](std::chrono::seconds) { return ++waits < 3; });
  EXPECT_EQ(fake->checks, 2);
  EXPECT_EQ(taken_events(), (std::vector<StatusAtualizacao>{offered("0.3.0")}));
  EXPECT_TRUE(
      log.has("app_lib::atualizacao: passo da checagem de atualização interrompido por uma exceção: "
              "resposta truncada"));
}

// The application owns the check's thread: ending it ends the wait under way
// and joins the thread, which lets go of the service.
TEST_F(Servico, TheOwnedCheckEndsItsWaitAndIsJoinedWhenDestroyed) {
  { ChecagemAtualizacao checagem(servico, anunciar); }
  // The thread was still in its first wait, so no check was made; a use count of 1 then shows that
  // its copy of the service is gone.
  EXPECT_EQ(fake->checks, 0);
  EXPECT_EQ(servico.use_count(), 1);
}

TEST_F(Servico, FollowsTheOfferThroughTheChecks) {
  // The rows share one service and run in order, each starting from the status the row before
  // left. `announced` is what the check returns, empty when nothing changed, and `after` is the
  // stored status. A withdrawn offer is a change, so it returns a default status and not an empty
  // one.
  const struct {
    const char* name;
    std::function<void(Servico&)> step;
    std::optional<StatusAtualizacao> announced;
    StatusAtualizacao after;
  } steps[] = {
      {"nothing offered, nothing found", [](Servico& t) { t.fake->nothing(); }, std::nullopt, {}},
      {"a failed check changes nothing", [](Servico& t) { t.fake->fail_check(); }, std::nullopt, {}},
      {"a version is offered", [](Servico& t) { t.fake->offer("0.3.0", "a"); }, offered("0.3.0", "a"),
       offered("0.3.0", "a")},
      {"a failed check keeps the offer", [](Servico& t) { t.fake->fail_check(); }, std::nullopt, offered("0.3.0", "a")},
      {"a newer one replaces it", [](Servico& t) { t.fake->offer("0.3.1"); }, offered("0.3.1"), offered("0.3.1")},
      {"the offer is withdrawn", [](Servico& t) { t.fake->nothing(); }, StatusAtualizacao{}, {}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.step(*this);
    EXPECT_EQ(checar_atualizacao(*servico), s.announced);
    EXPECT_EQ(estado_atualizacao(*servico), s.after);
  }
  EXPECT_EQ(fake->pending, std::nullopt);
  // With the offer withdrawn, an install is refused before any status changes, hence no events.
  EXPECT_EQ(instalar_atualizacao(*servico, anunciar), falha(kSemAtualizacao));
  EXPECT_TRUE(taken_events().empty());
}

TEST_F(Servico, AFailedInstallIsAnnouncedAndCanStartOverWithTheSameRelease) {
  set_global_language(true);  // the install texts stay Portuguese
  fake->offer("0.3.0");
  cycle();
  taken_events();
  const StatusAtualizacao downloading{S::baixando, "0.3.0", std::nullopt, std::nullopt};
  const StatusAtualizacao failed{S::falhou, "0.3.0", std::nullopt, std::string(kFalhaInstalar)};
  // The second attempt starts from the failed status with no check in between, so it passes only
  // if the release survives the first failure.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(instalar_atualizacao(*servico, anunciar), falha(kFalhaInstalar));
    EXPECT_EQ(taken_events(), (std::vector<StatusAtualizacao>{downloading, failed}));
  }
  EXPECT_EQ(fake->installs, (std::vector<std::string>{"0.3.0", "0.3.0"}));
  // The same version found again leaves "falhou" as it is; a newer one clears it.
  cycle();
  EXPECT_EQ(estado_atualizacao(*servico), failed);
  fake->offer("0.3.1");
  cycle();
  EXPECT_EQ(taken_events(), (std::vector<StatusAtualizacao>{offered("0.3.1")}));
}

TEST_F(Servico, WhileDownloadingASecondInstallFailsAndNoCheckIsMade) {
  fake->offer("0.3.0");
  cycle();
  taken_events();
  fake->hold = true;
  // Runs on its own thread because the fake holds it. The loop below waits for the downloading
  // status; without it the call that should be refused could get in first.
  auto first = std::async(std::launch::async, [&] { return instalar_atualizacao(*servico, anunciar); });
  while (estado_atualizacao(*servico).situacao != S::baixando) std::this_thread::yield();

  EXPECT_EQ(instalar_atualizacao(*servico, anunciar), falha(kJaInstalando));
  // The count must stay the same, which shows that the updater is not even asked; otherwise the
  // "nothing" scripted next could wipe out the release being installed.
  const int checks = fake->checks;
  fake->nothing();
  EXPECT_EQ(checar_atualizacao(*servico), std::nullopt);
  EXPECT_EQ(fake->checks, checks);
  EXPECT_EQ(tratar_sem_atualizacao(*servico), std::nullopt);
  EXPECT_EQ(estado_atualizacao(*servico).situacao, S::baixando);

  // Has to come before `first.get()`, which would otherwise wait forever on the held install.
  fake->release();
  EXPECT_EQ(first.get(), falha(kFalhaInstalar));
  EXPECT_EQ(fake->installs.size(), 1u);
  // Downloading and failed, both from the first install; the refused one announced nothing.
  EXPECT_EQ(taken_events().size(), 2u);
}

TEST(ServicoSemAtualizador, NeverOffersNorInstalls) {
  ServicoAtualizacao servico;
  EXPECT_EQ(checar_atualizacao(servico), std::nullopt);
  EXPECT_EQ(instalar_atualizacao(servico, [](const StatusAtualizacao&) {}), falha(kSemAtualizacao));
}

}  // namespace
}  // namespace morvik::atualizacao
