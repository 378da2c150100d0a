#pragma once

#include <openssl/x509.h>

#include <vector>

#include "http/trust_anchors.h"

namespace qm::http {

struct TrustAnchors::Certificates {
  Certificates() = default;
  Certificates(const Certificates&) = delete;
  Certificates& operator=(const Certificates&) = delete;
  ~Certificates() {
    for (X509* certificate : list) X509_free(certificate);
  }

  std::vector<X509*> list;
};

}  // namespace qm::http
