#include "core/plataforma/landlock.hpp"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/base/erro_texto.hpp"

namespace morvik::plataforma {
namespace {

// The rights by the interface version that brought them; the system's
// headers may be older than the kernel, so they are spelled here.
constexpr std::uint64_t kExecute = 1ULL << 0;
constexpr std::uint64_t kWriteFile = 1ULL << 1;
constexpr std::uint64_t kRemoveDir = 1ULL << 4;
constexpr std::uint64_t kRemoveFile = 1ULL << 5;
constexpr std::uint64_t kMakeChar = 1ULL << 6;
constexpr std::uint64_t kMakeDir = 1ULL << 7;
constexpr std::uint64_t kMakeReg = 1ULL << 8;
constexpr std::uint64_t kMakeSock = 1ULL << 9;
constexpr std::uint64_t kMakeFifo = 1ULL << 10;
constexpr std::uint64_t kMakeBlock = 1ULL << 11;
constexpr std::uint64_t kMakeSym = 1ULL << 12;
constexpr std::uint64_t kRefer = 1ULL << 13;     // version 2
constexpr std::uint64_t kTruncate = 1ULL << 14;  // version 3
constexpr std::uint64_t kIoctlDev = 1ULL << 15;  // version 5

// Every right but reading: reads are not handled, so they stay allowed.
std::uint64_t handled_rights(int version) {
  std::uint64_t rights = kExecute | kWriteFile | kRemoveDir | kRemoveFile | kMakeChar | kMakeDir | kMakeReg |
                         kMakeSock | kMakeFifo | kMakeBlock | kMakeSym;
  if (version >= 2) rights |= kRefer;
  if (version >= 3) rights |= kTruncate;
  if (version >= 5) rights |= kIoctlDev;
  return rights;
}

// What a file, not a folder, may be given: the kernel refuses the others.
constexpr std::uint64_t kFileRights = kExecute | kWriteFile | kTruncate | kIoctlDev;

// Version 4: TCP ports, handled with no rule, so no port may be bound or
// connected to.
constexpr std::uint64_t kBindTcp = 1ULL << 0;
constexpr std::uint64_t kConnectTcp = 1ULL << 1;
// Version 6: abstract unix sockets and signals reach only the domain's own
// processes. Pathname sockets (an agent's) are files, under the file rules.
constexpr std::uint64_t kScopeAbstractUnixSocket = 1ULL << 0;
constexpr std::uint64_t kScopeSignal = 1ULL << 1;

// The kernel takes a longer attribute than it knows as long as what it does
// not know is zero, so the fields a version lacks stay zero.
struct RulesetAttr {
  std::uint64_t handled_access_fs;
  std::uint64_t handled_access_net;
  std::uint64_t scoped;
};

struct PathBeneathAttr {
  std::uint64_t allowed_access;
  std::int32_t parent_fd;
} __attribute__((packed));

Resultado<void> add_rule_at(int ruleset, int opened, std::uint64_t rights, std::uint64_t handled) {
  struct stat info {};
  if (fstat(opened, &info) != 0) return std::unexpected(erro_de_errno(errno));
  if (!S_ISDIR(info.st_mode)) rights &= kFileRights;
  const PathBeneathAttr rule{.allowed_access = rights & handled, .parent_fd = opened};
  if (rule.allowed_access == 0) return {};
  if (syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0) {
    return std::unexpected(erro_de_errno(errno));
  }
  return {};
}

Resultado<void> add_rule(int ruleset, const std::filesystem::path& path, std::uint64_t rights, std::uint64_t handled) {
  const UniqueFd opened(open(path.c_str(), O_PATH | O_CLOEXEC));
  if (!opened.valid()) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return std::unexpected(erro_de_errno(errno));
  }
  return add_rule_at(ruleset, opened.get(), rights, handled);
}

}  // namespace

int versao_do_landlock() {
  static const int version = [] {
    const long found = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return found < 0 ? 0 : static_cast<int>(found);
  }();
  return version;
}

Resultado<std::shared_ptr<const Confinamento>> preparar_confinamento(const RegrasDeConfinamento& regras) {
  const int version = versao_do_landlock();
  if (version == 0) return std::unexpected(erro_de_errno(EOPNOTSUPP));
  const std::uint64_t handled = handled_rights(version);
  const RulesetAttr attr{.handled_access_fs = handled,
                         .handled_access_net = version >= 4 ? kBindTcp | kConnectTcp : 0,
                         .scoped = version >= 6 ? kScopeAbstractUnixSocket | kScopeSignal : 0};
  UniqueFd ruleset(static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0)));
  if (!ruleset.valid()) return std::unexpected(erro_de_errno(errno));
  // A rename or link across folders needs "refer" on both sides; moving a
  // file within what may be written is all git does.
  const std::uint64_t writing = handled & ~kExecute;
  for (const auto& path : regras.executaveis) {
    if (auto added = add_rule(ruleset.get(), path, kExecute, handled); !added) return std::unexpected(added.error());
  }
  for (const auto& path : regras.pastas_executaveis) {
    if (auto added = add_rule(ruleset.get(), path, kExecute, handled); !added) return std::unexpected(added.error());
  }
  for (const auto& path : regras.pastas_de_escrita) {
    if (auto added = add_rule(ruleset.get(), path, writing, handled); !added) return std::unexpected(added.error());
  }
  for (const int folder : regras.pastas_abertas_de_escrita) {
    if (auto added = add_rule_at(ruleset.get(), folder, writing, handled); !added) {
      return std::unexpected(added.error());
    }
  }
  for (const auto& path : regras.arquivos_de_escrita) {
    if (auto added = add_rule(ruleset.get(), path, writing, handled); !added) return std::unexpected(added.error());
  }
  return std::make_shared<const Confinamento>(std::move(ruleset));
}

int confinar_este_processo(int ruleset_fd) {
  if (syscall(SYS_prctl, PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
  if (syscall(SYS_landlock_restrict_self, ruleset_fd, 0) != 0) return errno;
  return 0;
}

}  // namespace morvik::plataforma
