#include "http/trust_anchors.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "certificates.h"
#include "http/errc.h"
#include "public_roots.h"

namespace qm::http {

TrustAnchors::TrustAnchors(std::unique_ptr<Certificates> certificates)
    : certificates_(std::move(certificates)) {}

TrustAnchors::~TrustAnchors() = default;

std::size_t TrustAnchors::size() const noexcept { return certificates_->list.size(); }

boost::system::result<std::shared_ptr<const TrustAnchors>> TrustAnchors::from_pem(
    std::string_view pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) return make_error_code(errc::tls_setup_failed);
  auto certificates = std::make_unique<Certificates>();
  for (;;) {
    X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    if (!certificate) break;
    certificates->list.push_back(certificate);
  }
  // The loop ends with "no start line" at the end of the text; anything else is a broken entry.
  const unsigned long last = ERR_peek_last_error();
  const bool clean_end =
      ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE;
  ERR_clear_error();
  if (!clean_end || certificates->list.empty()) return make_error_code(errc::tls_setup_failed);
  return std::shared_ptr<const TrustAnchors>(new TrustAnchors(std::move(certificates)));
}

const std::shared_ptr<const TrustAnchors>& public_roots() {
  // Parsed once: the set is fixed at build time and every login builds a client from it.
  static const std::shared_ptr<const TrustAnchors> roots =
      TrustAnchors::from_pem(detail::kPublicRootsPem).value();
  return roots;
}

}  // namespace qm::http
