#include "http/trust_anchors.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <span>

#include "certificates.h"
#include "http/errc.h"
#include "public_roots.h"

namespace qm::http {
namespace {

// Every certificate of `pem`; none when the text holds an unreadable one.
std::unique_ptr<TrustAnchors::Certificates> read_pem(std::string_view pem) {
  auto certificates = std::make_unique<TrustAnchors::Certificates>();
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) return certificates;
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
  if (!clean_end) return std::make_unique<TrustAnchors::Certificates>();
  return certificates;
}

// A store of every certificate of `parts`, held by `into`; false when OpenSSL refuses one.
bool build_store(TrustAnchors::Certificates& into,
                 std::initializer_list<const TrustAnchors::Certificates*> parts) {
  into.store = X509_STORE_new();
  if (into.store == nullptr) return false;
  for (const TrustAnchors::Certificates* part : parts) {
    for (X509* certificate : part->list) {
      if (X509_STORE_add_cert(into.store, certificate) != 1) {
        X509_STORE_free(std::exchange(into.store, nullptr));
        ERR_clear_error();
        return false;
      }
    }
  }
  return true;
}

}  // namespace

TrustAnchors::TrustAnchors(std::function<std::string_view()> pem) : pem_(std::move(pem)) {}

TrustAnchors::~TrustAnchors() = default;

boost::system::result<std::shared_ptr<const TrustAnchors>> TrustAnchors::from_pem(
    std::string_view pem) {
  auto anchors = on_first_use([pem] { return pem; });
  // Read now: a broken text is the caller's to see, and `pem` need not outlive this call.
  if (anchors->size() == 0) return make_error_code(errc::tls_setup_failed);
  return anchors;
}

std::shared_ptr<const TrustAnchors> TrustAnchors::on_first_use(
    std::function<std::string_view()> pem) {
  return std::shared_ptr<const TrustAnchors>(new TrustAnchors(std::move(pem)));
}

const TrustAnchors::Certificates& TrustAnchors::certificates() const {
  std::call_once(read_, [this] {
    certificates_ = read_pem(pem_());
    if (!certificates_->list.empty() && !build_store(*certificates_, {certificates_.get()})) {
      certificates_ = std::make_unique<Certificates>();
    }
    pem_ = nullptr;
  });
  return *certificates_;
}

std::size_t TrustAnchors::size() const { return certificates().list.size(); }

X509_STORE* TrustAnchors::store() const { return certificates().store; }

X509_STORE* TrustAnchors::store_with(const std::shared_ptr<const TrustAnchors>& extra) const {
  const Certificates& own = certificates();
  const Certificates& more = extra->certificates();
  std::lock_guard lock(joined_mutex_);
  if (joined_extra_ != extra) {
    // Whoever took the previous store keeps its own reference to it.
    joined_ = std::make_unique<Certificates>();
    joined_extra_ = extra;
    (void)build_store(*joined_, {&own, &more});
  }
  return joined_->store;
}

const std::shared_ptr<const TrustAnchors>& public_roots() {
  static const std::shared_ptr<const TrustAnchors> roots =
      TrustAnchors::on_first_use([] { return std::string_view(detail::kPublicRootsPem); });
  return roots;
}

}  // namespace qm::http
