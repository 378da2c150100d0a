/*
 * Builds and checks the signed login proof, derives account ids, random tokens and SHA-256 digests
 * with libsodium, and converts between bytes and hex. Every function that calls into libsodium
 * first runs init_sodium, whose result is computed once per process and checked on every call. A
 * client signs the bytes that build_auth_proof_message produces for an origin and nonce.
 * verify_auth_proof rebuilds those bytes before it checks the detached signature, so the two sides
 * must agree byte for byte.
 */
#include "devserver/auth.h"

#include <sodium.h>

#include <stdexcept>

namespace qm::devserver {
namespace {

constexpr std::string_view kProofTag = "Quillmoor/auth/v1";

void init_sodium() {
  // The static runs sodium_init only once; a failed status is kept, so every later call throws
  // again.
  static const int status = sodium_init();
  if (status < 0) {
    throw std::runtime_error("libsodium could not be initialised");
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

std::vector<std::uint8_t> build_auth_proof_message(std::string_view origin, const Nonce& nonce) {
  std::vector<std::uint8_t> message(kProofTag.begin(), kProofTag.end());
  message.push_back(0);
  // The origin length goes in as 8 big-endian bytes so that origin and nonce cannot run into each
  // other; e.g. a 21-byte origin gives 00 00 00 00 00 00 00 15.
  const std::uint64_t length = origin.size();
  for (int shift = 56; shift >= 0; shift -= 8) {
    message.push_back(static_cast<std::uint8_t>(length >> shift));
  }
  message.insert(message.end(), origin.begin(), origin.end());
  message.insert(message.end(), nonce.begin(), nonce.end());
  return message;
}

bool verify_auth_proof(const PublicKey& public_key, std::string_view origin, const Nonce& nonce,
                       const Signature& signature) {
  init_sodium();
  const std::vector<std::uint8_t> message = build_auth_proof_message(origin, nonce);
  // A return of 0 means the signature matches this exact message and key.
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     public_key.data()) == 0;
}

std::string account_id_from_public_key(const PublicKey& public_key) {
  init_sodium();
  std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), public_key.data(), public_key.size());
  // SHA-256 gives 32 bytes, so an account id is qm_ followed by 64 lower-case hex digits.
  return "qm_" + to_hex(digest);
}

// The text is two hex digits per random byte, e.g. 16 bytes give 32 characters.
std::string random_hex(std::size_t bytes) {
  init_sodium();
  std::vector<std::uint8_t> buffer(bytes);
  randombytes_buf(buffer.data(), buffer.size());
  return to_hex(buffer);
}

std::string sha256_hex(std::string_view data) {
  init_sodium();
  std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(data.data()),
                     data.size());
  return to_hex(digest);
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> decode_hex(std::string_view text) {
  // Needs exactly two digits per byte; e.g. N = 2 accepts "0aFf" as {0x0a, 0xff}, with either
  // case, and rejects "0aF" or "0g11".
  if (text.size() != 2 * N) {
    return std::nullopt;
  }
  std::array<std::uint8_t, N> bytes{};
  for (std::size_t i = 0; i < N; ++i) {
    const int high = hex_value(text[2 * i]);
    const int low = hex_value(text[2 * i + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return bytes;
}

// The template is defined only in this file, so the sizes other files use are instantiated here.
template std::optional<Nonce> decode_hex<kNonceBytes>(std::string_view);
template std::optional<Signature> decode_hex<kSignatureBytes>(std::string_view);

}  // namespace qm::devserver
