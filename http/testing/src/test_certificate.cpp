/*
 * Makes throwaway certificates with OpenSSL for tests. issue generates a fresh P-256 EC key, sets
 * a validity of one hour either side of now, the subject name and extensions, and signs with the
 * issuer's key or its own; pem turns the result into certificate and key text.
 * make_test_certificate returns one self-signed CA certificate for localhost, and make_test_chain
 * returns a root, intermediate and leaf, each signed by the one before.
 */
#include "http/testing/test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <optional>

namespace qm::http::testing {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertificatePtr = std::unique_ptr<X509, decltype(&X509_free)>;

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  // The pointer refers into the BIO's own buffer, so the text is copied out before the BIO is
  // freed.
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

struct Issued {
  KeyPtr key;
  CertificatePtr certificate;
};

// A certificate named `common_name`, signed by `issuer` (by itself when there is none).
Issued issue(const char* common_name, bool ca, const std::optional<std::string>& names,
             const Issued* issuer, long serial) {
  Issued issued{KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free),
                CertificatePtr(X509_new(), &X509_free)};
  X509* cert = issued.certificate.get();
  // Version field 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, issued.key.get());
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // With no issuer, the issuer name copies the subject name and the certificate's own key signs
  // it.
  X509* issuer_cert = issuer ? issuer->certificate.get() : cert;
  EVP_PKEY* issuer_key = issuer ? issuer->key.get() : issued.key.get();
  X509_set_issuer_name(cert, X509_get_subject_name(issuer_cert));
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer_cert, cert, nullptr, nullptr, 0);
  auto add = [&](int nid, const char* value) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
  };
  if (names) add(NID_subject_alt_name, names->c_str());
  add(NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  // Key usage goes only on CAs that have an issuer, which here means the intermediate.
  if (ca && issuer) add(NID_key_usage, "critical,keyCertSign,cRLSign");
  // Signing comes after every field and extension, since the signature covers them all.
  X509_sign(cert, issuer_key, EVP_sha256());
  return issued;
}

TestCertificate pem(const Issued& issued) {
  std::unique_ptr<BIO, decltype(&BIO_free)> cert_bio(BIO_new(BIO_s_mem()), &BIO_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> key_bio(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_X509(cert_bio.get(), issued.certificate.get());
  PEM_write_bio_PrivateKey(key_bio.get(), issued.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  return {bio_text(cert_bio.get()), bio_text(key_bio.get())};
}

}  // namespace

TestCertificate make_test_certificate() {
  return pem(issue("localhost", true, "DNS:localhost,IP:127.0.0.1", nullptr, 1));
}

TestChain make_test_chain(const std::string& names) {
  const Issued root = issue("Test Root", true, std::nullopt, nullptr, 1);
  const Issued intermediate = issue("Test Intermediate", true, std::nullopt, &root, 2);
  // Serials 1, 2 and 3 differ within the chain; only the leaf carries the names.
  const Issued leaf = issue("Test Leaf", false, names, &intermediate, 3);
  return {pem(root), pem(intermediate), pem(leaf)};
}

}  // namespace qm::http::testing
