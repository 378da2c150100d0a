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

// A chain as a CA issues it: a root that no client trusts, an intermediate it signed, and a
// leaf the intermediate signed for `names` (subject alternative names, "DNS:…,IP:…").
struct TestChain {
  TestCertificate root;
  TestCertificate intermediate;
  TestCertificate leaf;

  // What a server presents: the leaf followed by the intermediate, with the leaf's key.
  [[nodiscard]] TestCertificate served() const {
    return {leaf.certificate + intermediate.certificate, leaf.private_key};
  }
};
[[nodiscard]] TestChain make_test_chain(const std::string& names = "DNS:localhost,IP:127.0.0.1");

}  // namespace qm::http::testing
