/*
 * Decides which addresses may be fetched and downloads a body into memory under a byte limit. The
 * first address is checked before the client is used; from then on a MemoryReader handed to the
 * client vets the status, the announced length, the received bytes and the redirect addresses. A
 * refusing reader leaves its reason in `error_`, which takes precedence over the client's own
 * account of how the transfer ended.
 */
#include "core/atualizador/download.hpp"

#include <arpa/inet.h>

#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "core/base/idioma.hpp"

namespace morvik::atualizador {
namespace {

bool loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  in_addr address{};
  const std::string text(host);
  return inet_pton(AF_INET, text.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

std::string too_large_text(std::size_t limit) {
  return fmt::format(fmt::runtime(tr("arquivo maior que o limite de {} bytes", "file larger than the {} byte limit")),
                     limit);
}

class MemoryReader : public rede::HttpBodyReader {
 public:
  explicit MemoryReader(std::size_t limit) : limit_(limit) {}

  bool begin(const rede::HttpResponse& response) override {
    if (response.status < 200 || response.status >= 300) {
      error_ = fmt::format("HTTP {}", response.status);
      return false;
    }
    if (const auto length = response.header("Content-Length")) {
      std::uint64_t announced = 0;
      const auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), announced);
      // A length that is not wholly a number, or is too big to parse, is not refused here; body()
      // counts what really arrives.
      if (ec == std::errc() && end == length->data() + length->size() && announced > limit_) {
        error_ = too_large_text(limit_);
        return false;
      }
    }
    return true;
  }

  bool body(std::span<const char> bytes) override {
    // `body_` never outgrows `limit_`, so the subtraction cannot wrap, while adding the two sizes
    // could. With a limit of 20 and 15 bytes held, 5 more fit and 6 do not.
    if (bytes.size() > limit_ - body_.size()) {
      error_ = too_large_text(limit_);
      return false;
    }
    body_.append(bytes.data(), bytes.size());
    return true;
  }

  // A redirect answered over plain http may lead anywhere: each hop is held
  // to the rule the first address was.
  bool address_allowed(std::string_view url) override {
    auto allowed = exigir_endereco_permitido(url);
    if (!allowed) error_ = allowed.error().texto;
    return allowed.has_value();
  }

  std::string body_;
  std::optional<std::string> error_;

 private:
  std::size_t limit_;
};

}  // namespace

bool endereco_permitido(std::string_view url) {
  if (url.starts_with("https://")) return true;
  constexpr std::string_view kHttp = "http://";
  if (!url.starts_with(kHttp)) return false;
  std::string_view authority = url.substr(kHttp.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host = authority;
  if (host.starts_with('[')) {
    // An IPv6 host has colons of its own, so it is cut after the bracket: "[::1]:9" gives "[::1]".
    // With no closing bracket npos + 1 wraps to 0, and the empty host is refused.
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return loopback_host(host);
}

Resultado<void> exigir_endereco_permitido(std::string_view url) {
  if (endereco_permitido(url)) return {};
  return falha(fmt::format(fmt::runtime(tr("endereço não permitido: {}", "address not allowed: {}")), url));
}

Resultado<std::string> baixar_em_memoria(rede::HttpClient& client, const std::string& url, std::size_t tamanho_maximo) {
  if (auto allowed = exigir_endereco_permitido(url); !allowed) return std::unexpected(allowed.error());
  MemoryReader reader(tamanho_maximo);
  const auto result = client.get(url, std::nullopt, reader);
  // Must come before the switch, whose texts for a stopped transfer would hide the reader's
  // specific reason.
  if (reader.error_) return falha(*reader.error_);
  switch (result.end) {
    case rede::HttpGetResult::End::body_ended: return std::move(reader.body_);
    case rede::HttpGetResult::End::http_status: return falha(fmt::format("HTTP {}", result.status));
    case rede::HttpGetResult::End::stopped:
    case rede::HttpGetResult::End::failed:
      if (result.timed_out) return falha(tr("tempo esgotado", "timed out"));
      return falha(result.description);
  }
  return falha(result.description);
}

}  // namespace morvik::atualizador
