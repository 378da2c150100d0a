/*
 * Tests verify_release_manifest end to end: each document is assembled from ten raw JSON members,
 * signed with the test update key, then checked against a ManifestPolicy. The tests pin which
 * failures are ManifestRejection::Format (size, JSON shape, number and text forms) and which are
 * Signature (any changed byte, a wrong key, non-canonical or small-order Ed25519 forms). The rest
 * are Policy: field values against fixed rules and against the caller's floor version, minimum
 * sequence, clock and host. read_release_manifest is used directly, without a signature, for the
 * largest integers.
 */
#include "identity/release_manifest.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "identity/testing/update_test_key.h"

namespace qm::identity {
namespace {

using testing::sign_release;
using testing::update_test_key;
using Signature = std::array<std::uint8_t, kUpdateSignatureBytes>;
using Key = std::array<std::uint8_t, kUpdateKeyBytes>;

// A fixed clock for every test; the default policy's clock is this value, and the valid manifest
// expires one second later.
constexpr std::uint64_t kNow = 1'700'000'000;

// The ten members of a valid manifest as raw JSON, in declaration order.
std::vector<std::pair<std::string, std::string>> valid_members() {
  // Values are raw JSON text, so strings carry their quotes and numbers do not; expires_unix is
  // kNow + 1, the earliest time still after the default clock.
  return {
      {"schema", "1"},
      {"app_id", R"("Quillmoor")"},
      {"channel", R"("stable")"},
      {"target", R"("linux-x86_64")"},
      {"version", R"("0.2.8")"},
      {"sequence", "7"},
      {"expires_unix", std::to_string(kNow + 1)},
      {"installer_url", R"("https://updates.example.org/files/Quillmoor-Setup.exe?v=0.2.8")"},
      {"size_bytes", "1048576"},
      {"sha256", R"("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08")"},
  };
}

std::string object_of(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string text = "{";
  for (const auto& [key, value] : members) {
    // A comma goes before every member but the first, which is detected by the text having grown
    // past the opening brace.
    text += (text.size() > 1 ? "," : "") + ("\"" + key + "\":" + value);
  }
  return text + "}";
}

// The valid manifest with one member's raw JSON value replaced.
std::string with_member(const std::string& key, const std::string& value) {
  auto members = valid_members();
  for (auto& member : members) {
    // A key that is not among the ten leaves the document unchanged.
    if (member.first == key) member.second = value;
  }
  return object_of(members);
}

std::string array_of(std::size_t count) {
  std::string text = "[";
  auto members = valid_members();
  for (std::size_t i = 0; i < count; ++i) {
    // Only values, cycling through the ten: array_of(10) is the positional form in declaration
    // order, while 9 or 11 elements give a wrong count.
    text += (i > 0 ? "," : "") + members[i % members.size()].second;
  }
  return text + "]";
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  // Views the string's own buffer, so the span is usable only while that string lives unchanged.
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Floor version 0.0.0, the expected host, minimum sequence 0 and the clock at kNow, in the
// struct's member order.
ManifestPolicy default_policy() { return {"0.0.0", "updates.example.org", 0, kNow}; }

class ReleaseManifestTest : public ::testing::Test {
 protected:
  // The document signed with the test key and verified against it.
  std::optional<ManifestRejection> rejection_of(const std::string& document,
                                                const ManifestPolicy& policy = default_policy()) {
    // Each document is signed first, so a non-null result here comes from the format or policy
    // checks, never from a bad signature.
    const Signature signature = sign_release(bytes_of(document), key_.secret_key);
    auto verified = verify_release_manifest(bytes_of(document), signature, key_.public_key, policy);
    if (verified) return std::nullopt;
    return verified.error();
  }

  // Tests sign with secret_key and verify with public_key.
  const testing::UpdateTestKey key_ = update_test_key();
};

TEST_F(ReleaseManifestTest, AcceptsAValidManifestInBothForms) {
  const std::string document = object_of(valid_members());
  const Signature signature = sign_release(bytes_of(document), key_.secret_key);
  auto verified =
      verify_release_manifest(bytes_of(document), signature, key_.public_key, default_policy());
  ASSERT_TRUE(verified);
  EXPECT_EQ(verified->schema, 1u);
  EXPECT_EQ(verified->version, "0.2.8");
  EXPECT_EQ(verified->sequence, 7u);
  EXPECT_EQ(verified->installer_url,
            "https://updates.example.org/files/Quillmoor-Setup.exe?v=0.2.8");
  EXPECT_EQ(verified->size_bytes, 1048576u);

  // The positional array form with the ten values in order is accepted.
  EXPECT_EQ(rejection_of(array_of(10)), std::nullopt);
  auto reversed = valid_members();
  std::reverse(reversed.begin(), reversed.end());
  // Object members may come in any order, and space, CR, LF and tab around the object are
  // accepted.
  EXPECT_EQ(rejection_of(" \r\n\t" + object_of(reversed) + "\n "), std::nullopt);
}

TEST_F(ReleaseManifestTest, SizeIsCheckedBeforeTheSignature) {
  std::string document = object_of(valid_members());
  // Padding with spaces to exactly kMaxManifestBytes keeps the JSON valid, and the document is
  // still accepted at the limit.
  document.resize(kMaxManifestBytes, ' ');
  EXPECT_EQ(rejection_of(document), std::nullopt);

  document.push_back(' ');
  // One byte over the limit, with a signature never made for it: the result is Format, not
  // Signature, which shows the length is checked first.
  const Signature unsigned_signature{};
  EXPECT_EQ(verify_release_manifest(bytes_of(document), unsigned_signature, key_.public_key,
                                    default_policy())
                .error(),
            ManifestRejection::Format);
}

TEST_F(ReleaseManifestTest, AnyChangedByteBreaksTheSignature) {
  const std::string document = object_of(valid_members());
  const Signature signature = sign_release(bytes_of(document), key_.secret_key);
  std::string spaced = document;
  // A space after the opening brace is still valid JSON with the same meaning, yet the signed
  // bytes differ.
  spaced.insert(1, " ");
  std::string other_sequence = document;
  // The text "sequence": is 11 characters long, so position + 11 is the digit 7, which becomes 8.
  other_sequence[other_sequence.find("\"sequence\":7") + 11] = '8';
  // A trailing newline is whitespace the parser accepts, yet the signature check still fails.
  for (const std::string& changed : {spaced, other_sequence, document + "\n"}) {
    EXPECT_EQ(
        verify_release_manifest(bytes_of(changed), signature, key_.public_key, default_policy())
            .error(),
        ManifestRejection::Signature)
        << changed;
  }
  const auto other_key = update_test_key();
  Key wrong_key = other_key.public_key;
  // Flipping the low bit of the first byte of a second test key gives a public key that did not
  // sign.
  wrong_key[0] ^= 1;
  EXPECT_EQ(
      verify_release_manifest(bytes_of(document), signature, wrong_key, default_policy()).error(),
      ManifestRejection::Signature);
}

TEST_F(ReleaseManifestTest, DocumentIsReadStrictly) {
  auto with_extra = valid_members();
  with_extra.emplace_back("notes", R"("")");
  auto with_repeat = valid_members();
  // Appending a copy of schema and erasing app_id keeps ten members, so the repeat is the only
  // possible reason for rejection.
  with_repeat.push_back(with_repeat[0]);
  with_repeat.erase(with_repeat.begin() + 1);
  auto without_one = valid_members();
  // Drops the last member, sha256.
  without_one.pop_back();
  const std::string valid = object_of(valid_members());

  // schema cannot exceed 4294967295 and sequence cannot exceed 18446744073709551615; -0,
  // exponents, fractions, quoted numbers and null are refused as forms, before any field rule
  // applies.
  const std::pair<const char*, std::string> cases[] = {
      {"an eleventh key", object_of(with_extra)},
      {"a repeated key", object_of(with_repeat)},
      {"a missing key", object_of(without_one)},
      {"an array of 9", array_of(9)},
      {"an array of 11", array_of(11)},
      {"-0", with_member("schema", "-0")},
      {"a negative number", with_member("sequence", "-7")},
      {"1e3", with_member("size_bytes", "1e3")},
      {"1.0", with_member("schema", "1.0")},
      {"a quoted number", with_member("schema", R"("1")")},
      {"2^32 in schema", with_member("schema", "4294967296")},
      {"2^64 in sequence", with_member("sequence", "18446744073709551616")},
      {"a number for a text", with_member("version", "1")},
      {"null", with_member("sha256", "null")},
      {"an object value", with_member("channel", "{}")},
      {"a byte order mark", "\xEF\xBB\xBF" + valid},
      {"trailing data", valid + " x"},
      {"a second value", valid + valid},
      {"bad UTF-8", with_member("channel", "\"st\xC3\x28\"")},
      {"a string", R"("manifest")"},
      {"nothing", ""},
      {"unparsable version", with_member("version", R"("v1.0.0")")},
      {"unparsable URL", with_member("installer_url", R"("https://")")},
      {"relative URL", with_member("installer_url", R"("/files/setup.exe")")},
  };
  for (const auto& [name, document] : cases) {
    // Each case must be a Format rejection; values that parse but break a rule are Policy instead,
    // as the next test shows.
    EXPECT_EQ(rejection_of(document), ManifestRejection::Format) << name;
  }
  // The largest values that fit are fine.
  EXPECT_EQ(read_release_manifest(with_member("sequence", "18446744073709551615"))->sequence,
            18446744073709551615u);
  EXPECT_EQ(read_release_manifest(with_member("schema", "4294967295"))->schema, 4294967295u);
}

TEST_F(ReleaseManifestTest, FieldRules) {
  using R = ManifestRejection;
  // Expiry must be strictly after now, so an expires_unix equal to kNow is refused.
  const std::string expires_now = std::to_string(kNow);
  // Each case replaces one member; expected is the rejection, or nullopt when the manifest must
  // still pass. Version 0.0.0 equals the default floor and is refused, as is any pre-release,
  // while build metadata passes. size_bytes must not be 0 and may be at most 268435456 (256 × 1024
  // × 1024).
  const struct {
    const char* key;
    std::string value;
    std::optional<ManifestRejection> expected;
  } cases[] = {
      {"schema", "2", R::Policy},
      {"app_id", R"("quillmoor")", R::Policy},
      {"channel", R"("beta")", R::Policy},
      {"target", R"("windows-x86_64")", R::Policy},
      {"version", R"("0.0.0")", R::Policy},
      {"version", R"("1.0.0-rc.1")", R::Policy},
      {"version", R"("1.0.0+build.5")", std::nullopt},
      {"sequence", "0", R::Policy},
      {"expires_unix", expires_now, R::Policy},
      {"size_bytes", "0", R::Policy},
      {"size_bytes", "268435456", std::nullopt},
      {"size_bytes", "268435457", R::Policy},
      {"installer_url", R"("https://updates.example.org/setup.exe#x")", R::Policy},
      {"installer_url", R"("https://updates.example.org/setup.exe#")", R::Policy},
      {"installer_url", R"("https://updates.example.org:443/setup.exe")", std::nullopt},
      {"installer_url", R"("https://UPDATES.Example.ORG/setup.exe")", std::nullopt},
      {"installer_url", R"("https://updates.example.org/setup.exe?")", std::nullopt},
      {"installer_url", R"("https://updates.example.org:8443/setup.exe")", R::Policy},
      {"installer_url", R"("http://updates.example.org/setup.exe")", R::Policy},
      {"installer_url", R"("https://user@updates.example.org/setup.exe")", R::Policy},
      {"installer_url", R"("https://:pw@updates.example.org/setup.exe")", R::Policy},
      {"installer_url", R"("https://other.example.org/setup.exe")", R::Policy},
      {"installer_url", R"("https:\\\\updates.example.org\\setup.exe")", std::nullopt},
      {"sha256", R"("9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08")",
       std::nullopt},
      {"sha256", R"("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a0")", R::Policy},
      {"sha256", R"("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a080")",
       R::Policy},
      {"sha256", R"("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a0g")",
       R::Policy},
  };
  // For URLs, the port may only be the default 443, the host matches case-insensitively, and an
  // empty query passes. Any fragment, userinfo, other scheme or other host is refused. The JSON
  // escapes decode to backslashes, and that URL passes. A sha256 in upper case passes, while 63 or
  // 65 digits or a non-hex digit give Policy.
  for (const auto& c : cases) {
    EXPECT_EQ(rejection_of(with_member(c.key, c.value)), c.expected) << c.key << " " << c.value;
  }
}

TEST_F(ReleaseManifestTest, PolicyOfTheCaller) {
  const std::string document = object_of(valid_members());
  ManifestPolicy policy = default_policy();
  policy.now = kNow - 1;
  // A clock one second earlier still accepts the manifest.
  EXPECT_EQ(rejection_of(document, policy), std::nullopt);

  const auto rejected_with = [&](auto change) {
    // Each change starts from a fresh default policy, so changes never add up.
    ManifestPolicy changed = default_policy();
    change(changed);
    return rejection_of(document, changed);
  };
  const auto policy_rejection = std::optional(ManifestRejection::Policy);
  // A floor that is not a full version refuses everything rather than being read as 0.2.0.
  EXPECT_EQ(rejected_with([](ManifestPolicy& p) { p.floor_version = "0.2"; }), policy_rejection);
  // The version must be strictly above the floor; 0.2.8-rc.1 sorts below 0.2.8, so that floor
  // passes.
  EXPECT_EQ(rejected_with([](ManifestPolicy& p) { p.floor_version = "0.2.8"; }), policy_rejection);
  EXPECT_EQ(rejected_with([](ManifestPolicy& p) { p.floor_version = "0.2.8-rc.1"; }), std::nullopt);
  // Sequence 7 equals the minimum and is refused, so the sequence must be strictly greater.
  EXPECT_EQ(rejected_with([](ManifestPolicy& p) { p.minimum_sequence = 7; }), policy_rejection);
  // now = kNow + 1 equals expires_unix and is refused.
  EXPECT_EQ(rejected_with([](ManifestPolicy& p) { p.now = kNow + 1; }), policy_rejection);
  // Without an expected host no installer URL passes.
  EXPECT_EQ(rejected_with([](ManifestPolicy& p) { p.expected_host.reset(); }), policy_rejection);
}

// Signatures that satisfy the verification equation yet must be refused.
TEST_F(ReleaseManifestTest, StrictSignatureForms) {
  const std::string document = object_of(valid_members());
  const auto message = bytes_of(document);
  const auto verify = [&](const Signature& signature, const Key& key) {
    auto verified = verify_release_manifest(message, signature, key, default_policy());
    return verified ? std::nullopt : std::optional(verified.error());
  };
  const auto signature_rejection = std::optional(ManifestRejection::Signature);
  Key identity_point{};
  // Encodes y = 1 with sign bit 0 in Ed25519's little-endian form, which is the neutral point.
  identity_point[0] = 1;

  // A small-order key (the neutral point) with R = [s]B and S = s: [S]B = R + [k]A for any k.
  {
    std::array<std::uint8_t, 32> s{};
    // A random scalar s; R = [s]B and S = s satisfy the equation because [k]A is the neutral point
    // whatever k the message gives.
    crypto_core_ed25519_scalar_random(s.data());
    Signature signature{};
    ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(signature.data(), s.data()), 0);
    std::memcpy(signature.data() + 32, s.data(), 32);
    EXPECT_EQ(verify(signature, identity_point), signature_rejection);
  }
  // A small-order R (the neutral point) with S = k·a, where a is the secret scalar.
  {
    Signature signature{};
    std::memcpy(signature.data(), identity_point.data(), 32);
    // k is the challenge SHA-512(R || A || M) reduced modulo the group order, computed as the
    // verifier computes it.
    std::array<std::uint8_t, crypto_hash_sha512_BYTES> k_wide{};
    crypto_hash_sha512_state state;
    crypto_hash_sha512_init(&state);
    crypto_hash_sha512_update(&state, signature.data(), 32);
    crypto_hash_sha512_update(&state, key_.public_key.data(), 32);
    crypto_hash_sha512_update(&state, message.data(), message.size());
    crypto_hash_sha512_final(&state, k_wide.data());
    std::array<std::uint8_t, 32> k{};
    crypto_core_ed25519_scalar_reduce(k.data(), k_wide.data());

    std::array<std::uint8_t, crypto_hash_sha512_BYTES> expanded{};
    // Hashes and clamps the seed (clear the low three bits and the top bit, set bit 254) to get
    // the signing scalar a, which is reduced before the multiplication.
    crypto_hash_sha512(expanded.data(), key_.secret_key.data(), 32);  // the seed half
    expanded[0] &= 248;
    expanded[31] &= 127;
    expanded[31] |= 64;
    std::array<std::uint8_t, 64> a_wide{};
    std::memcpy(a_wide.data(), expanded.data(), 32);
    std::array<std::uint8_t, 32> a{};
    crypto_core_ed25519_scalar_reduce(a.data(), a_wide.data());
    // S = k·a gives [S]B = [k]A, which equals R + [k]A because R is neutral.
    crypto_core_ed25519_scalar_mul(signature.data() + 32, k.data(), a.data());
    EXPECT_EQ(verify(signature, key_.public_key), signature_rejection);
  }
  // S + L in place of S: the same point, but not a canonical scalar.
  {
    Signature signature = sign_release(message, key_.secret_key);
    ASSERT_EQ(verify(signature, key_.public_key), std::nullopt);
    constexpr std::array<std::uint8_t, 32> kGroupOrder = {
        0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
        0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
    // Adds the group order byte by byte, little-endian with carry; a valid S is below the order,
    // so S + L still fits in 32 bytes.
    unsigned carry = 0;
    for (std::size_t i = 0; i < 32; ++i) {
      carry += signature[32 + i] + kGroupOrder[i];
      signature[32 + i] = static_cast<std::uint8_t>(carry);
      carry >>= 8;
    }
    EXPECT_EQ(verify(signature, key_.public_key), signature_rejection);
  }
  // y = 2 has no x on the curve, so this key is not a point.
  {
    Key not_a_point{};
    not_a_point[0] = 2;
    EXPECT_EQ(verify(sign_release(message, key_.secret_key), not_a_point), signature_rejection);
  }
}

}  // namespace
}  // namespace qm::identity
