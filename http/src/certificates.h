#pragma once

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <vector>

#include "http/trust_anchors.h"

namespace qm::http {

struct TrustAnchors::Certificates {
  Certificates() = default;
  Certificates(const Certificates&) = delete;
  Certificates& operator=(const Certificates&) = delete;
  ~Certificates() {
    X509_STORE_free(store);
    for (X509* certificate : list) X509_free(certificate);
  }

  std::vector<X509*> list;
  X509_STORE* store = nullptr;  // of every certificate of `list`; null when it is empty
};

}  // namespace qm::http
