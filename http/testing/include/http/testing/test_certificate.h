#pragma once

#include <string>

namespace qm::http::testing {

struct TestCertificate {
  std::string certificate;  // PEM
  std::string private_key;  // PEM
};

// A self-signed certificate for "localhost" and 127.0.0.1, made fresh for each call, so that
// no key is ever checked in.
[[nodiscard]] TestCertificate make_test_certificate();

}  // namespace qm::http::testing
