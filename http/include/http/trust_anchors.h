#pragma once

#include <boost/system/result.hpp>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace qm::http {

// Certificates a client accepts as the roots of a server's chain. Immutable once made; shared
// by every client that trusts them.
class TrustAnchors {
 public:
  // Every certificate of a PEM text. Fails when the text holds none or an unreadable one.
  [[nodiscard]] static boost::system::result<std::shared_ptr<const TrustAnchors>> from_pem(
      std::string_view pem);

  TrustAnchors(const TrustAnchors&) = delete;
  TrustAnchors& operator=(const TrustAnchors&) = delete;
  ~TrustAnchors();

  [[nodiscard]] std::size_t size() const noexcept;

  struct Certificates;  // OpenSSL's objects, kept out of this header
  [[nodiscard]] const Certificates& certificates() const noexcept { return *certificates_; }

 private:
  explicit TrustAnchors(std::unique_ptr<Certificates> certificates);

  std::unique_ptr<Certificates> certificates_;
};

// The public web roots built into the program (the Mozilla set as the build machine's
// ca-certificates package ships it). The operating system's store is never consulted.
[[nodiscard]] const std::shared_ptr<const TrustAnchors>& public_roots();

// What a client trusts. The pinned certificate is one extra anchor, added only for a client
// made for exactly `pinned_server_url`: byte for byte, so a different letter case or a trailing
// "/" does not get it.
struct TrustConfig {
  std::shared_ptr<const TrustAnchors> roots;
  std::string pinned_server_url{};
  std::shared_ptr<const TrustAnchors> pinned_certificate{};
};

}  // namespace qm::http
