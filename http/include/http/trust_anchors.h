#pragma once

#include <boost/system/result.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

using X509_STORE = struct x509_store_st;

namespace qm::http {

// Certificates a client accepts as the roots of a server's chain. Immutable once made; shared
// by every client that trusts them. Thread-safe.
class TrustAnchors {
 public:
  // Every certificate of a PEM text. Fails when the text holds none or an unreadable one.
  [[nodiscard]] static boost::system::result<std::shared_ptr<const TrustAnchors>> from_pem(
      std::string_view pem);
  // Anchors read from the PEM text `pem` answers only when a certificate is first needed, on
  // whichever thread needs it; `pem` is called once at most. A broken text then holds none.
  [[nodiscard]] static std::shared_ptr<const TrustAnchors> on_first_use(
      std::function<std::string_view()> pem);

  TrustAnchors(const TrustAnchors&) = delete;
  TrustAnchors& operator=(const TrustAnchors&) = delete;
  ~TrustAnchors();

  [[nodiscard]] std::size_t size() const;

  // The anchors as one OpenSSL store, made once and shared by every client that trusts them
  // (who takes it keeps a reference of its own); null when there are none. With `extra`:
  // a store of both, kept for the last `extra` asked for.
  [[nodiscard]] X509_STORE* store() const;
  [[nodiscard]] X509_STORE* store_with(const std::shared_ptr<const TrustAnchors>& extra) const;

  struct Certificates;  // OpenSSL's objects, kept out of this header

 private:
  explicit TrustAnchors(std::function<std::string_view()> pem);
  const Certificates& certificates() const;

  mutable std::function<std::string_view()> pem_;  // until it was read
  mutable std::once_flag read_;
  mutable std::unique_ptr<Certificates> certificates_;
  mutable std::mutex joined_mutex_;
  mutable std::shared_ptr<const TrustAnchors> joined_extra_;  // guarded by joined_mutex_
  mutable std::unique_ptr<Certificates> joined_;              // guarded by joined_mutex_
};

// The public web roots built into the program (the Mozilla set as the build machine's
// ca-certificates package ships it), read when the first HTTPS connection needs them: a start
// that never makes one never reads them. The operating system's store is never consulted.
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
