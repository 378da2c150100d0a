/*
 * Tests verify_update_signature. It takes the manifest bytes, the signature text, the expected
 * host, a hex public key and a clock, and returns the parsed ReleaseManifest only when every check
 * passes. The fixture signs with the test key's secret half. By default it verifies with the
 * public key plus CRLF, at a clock just before a fixed expiry. A malformed signature, a malformed
 * key and a clock before 1970 each get their own message. Every other refusal, whether bytes,
 * target, key, host or expiry, shares one text.
 */
#include "client/src/updater/update_signature.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "identity/testing/update_test_key.h"
#include "readers/hex.h"

namespace qm::client::updater {
namespace {

using namespace std::chrono_literals;
using identity::testing::kUpdateTestPublicKeyHex;
using identity::testing::sign_release;
using identity::testing::update_test_key;
using Clock = std::chrono::system_clock;

// The manifest embeds this expiry in Unix seconds, and the test clocks are placed relative to it.
constexpr std::uint64_t kExpires = 1'700'000'000;
constexpr char kRejected[] =
    "Обновление отклонено: подпись, срок действия или параметры выпуска не прошли проверку";
constexpr char kBadSignature[] = "Некорректная подпись обновления";

// A target other than the default lets a test sign a correct manifest for a platform this build
// must refuse.
std::string manifest_text(const std::string& target = "linux-x86_64") {
  return R"({"schema":1,"app_id":"Quillmoor","channel":"stable","target":")" + target +
         R"(","version":"0.2.8","sequence":3,"expires_unix":)" + std::to_string(kExpires) +
         R"(,"installer_url":"https://updates.example.org/Quillmoor-Setup.exe","size_bytes":10,)"
         R"("sha256":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"})";
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The clock returns the same instant on every call, which keeps the expiry checks deterministic.
SystemClock clock_at(Clock::duration since_1970) {
  return [since_1970] { return Clock::time_point(since_1970); };
}

// This clock is at kExpires − 1 s + 999 ms. Truncated to whole seconds it gives kExpires − 1,
// which is still before expiry.
const SystemClock kBeforeExpiry = clock_at(std::chrono::seconds(kExpires - 1) + 999ms);
// The key is given in its stored text form with a trailing CRLF; BuiltInKey checks the built-in
// key against the same form.
const std::string kKeyText = std::string(kUpdateTestPublicKeyHex) + "\r\n";
const std::optional<std::string> kHost = "updates.example.org";

class UpdateSignature : public ::testing::Test {
 protected:
  std::string signature_hex(const std::string& manifest) {
    return readers::to_hex(sign_release(bytes_of(manifest), key_.secret_key));
  }

  UpdateResult<identity::ReleaseManifest> verify(const std::string& manifest,
                                                 const std::string& signature,
                                                 const SystemClock& clock = kBeforeExpiry,
                                                 const std::string& key = kKeyText) {
    // The same host is passed on every call; a missing host is refused in EveryRejectionIsOneText.
    return verify_update_signature(bytes_of(manifest), bytes_of(signature), kHost, key, clock);
  }

  const identity::testing::UpdateTestKey key_ = update_test_key();
};

TEST_F(UpdateSignature, SignatureTextIsTrimmedHexadecimalOf64Bytes) {
  const std::string manifest = manifest_text();
  const std::string hex = signature_hex(manifest);
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Hex case doesn't matter, and surrounding white space, ASCII or Unicode, is trimmed before
  // decoding.
  const std::string accepted[] = {
      hex,
      hex + "\r\n",
      "  " + upper + "\t ",
      // U+00A0, U+3000, U+2029 and U+0085 are white space as well.
      "\xC2\xA0" + hex + "\xE3\x80\x80\xE2\x80\xA9\xC2\x85",
  };
  for (const auto& text : accepted) {
    auto verified = verify(manifest, text);
    ASSERT_TRUE(verified) << text << ": " << verified.error();
    EXPECT_EQ(verified->version, "0.2.8");
  }
  // A valid signature is exactly 128 hex characters. Refused in order: 126 characters, 130
  // characters, 127 characters, a non-hex last character, an inner space, a trailing 0xFF byte, a
  // stray leading UTF-8 lead byte, and empty text.
  const std::string refused[] = {
      hex.substr(0, 126),
      hex + "00",
      hex.substr(1),
      hex.substr(0, 127) + "g",
      hex.substr(0, 64) + " " + hex.substr(64),
      hex + "\xFF",
      "\xC3" + hex,
      "",
  };
  for (const auto& text : refused) {
    EXPECT_EQ(verify(manifest, text).error(), kBadSignature) << text;
  }
}

TEST_F(UpdateSignature, KeyAndClockAreCheckedInOrder) {
  const std::string manifest = manifest_text();
  const std::string signature = signature_hex(manifest);
  const std::string bad_key = "Ключ обновлений повреждён";
  // A key cut to 62 hex characters and a key with non-hex characters both read as a damaged key.
  EXPECT_EQ(verify(manifest, signature, kBeforeExpiry, kKeyText.substr(0, 62) + "\r\n").error(),
            bad_key);
  EXPECT_EQ(verify(manifest, signature, kBeforeExpiry, "zz" + kKeyText.substr(2)).error(), bad_key);
  // When both the signature and the key are malformed, the signature's message wins, so the
  // signature text is checked first.
  EXPECT_EQ(verify(manifest, "bad", kBeforeExpiry, "bad").error(), kBadSignature);

  // A clock before 1970 stops the check before the manifest is looked at.
  const std::string before_1970 = "Проверьте системное время Windows";
  // One nanosecond or one day before the epoch gives the clock message even though the manifest is
  // not valid. Exactly zero passes the clock check, and the bad manifest then gets the generic
  // rejection.
  EXPECT_EQ(verify("not a manifest", signature, clock_at(-1ns)).error(), before_1970);
  EXPECT_EQ(verify("not a manifest", signature, clock_at(-86400s)).error(), before_1970);
  EXPECT_EQ(verify("not a manifest", signature, clock_at(0ns)).error(), kRejected);

  // Equal is expired: whole seconds, truncated.
  EXPECT_EQ(verify(manifest, signature, clock_at(std::chrono::seconds(kExpires))).error(),
            kRejected);
}

TEST_F(UpdateSignature, EveryRejectionIsOneText) {
  const std::string manifest = manifest_text();
  const std::string windows = manifest_text("windows-x86_64");
  const std::string other_key(64, '1');
  // A trailing space changes the signed bytes. The windows-x86_64 manifest and "[]" are correctly
  // signed but are refused by content. A well-formed foreign key fails the signature. A missing
  // host is refused too. All of these give kRejected.
  EXPECT_EQ(verify(manifest + " ", signature_hex(manifest)).error(), kRejected);
  EXPECT_EQ(verify(windows, signature_hex(windows)).error(), kRejected);
  EXPECT_EQ(verify("[]", signature_hex("[]")).error(), kRejected);
  EXPECT_EQ(verify(manifest, signature_hex(manifest), kBeforeExpiry, other_key).error(), kRejected);
  EXPECT_EQ(verify_update_signature(bytes_of(manifest), bytes_of(signature_hex(manifest)),
                                    std::nullopt, kKeyText, kBeforeExpiry)
                .error(),
            kRejected);
}

// The built-in key has the text form; by default it is the test key.
TEST_F(UpdateSignature, BuiltInKey) {
  const std::string_view key = kUpdateKey;
  // 66 characters is 64 hex characters plus CRLF.
  ASSERT_EQ(key.size(), 66u);
  EXPECT_TRUE(key.ends_with("\r\n"));
  // Only the test key can verify what the fixture signs, so with any other built-in key the rest
  // of the test has nothing to check.
  if (key != kKeyText) {
    GTEST_SKIP() << "built with another update key";
  }
  // Expired long ago by the real clock.
  const std::string manifest = manifest_text();
  // The three-argument form uses the built-in key and the real system clock.
  EXPECT_EQ(
      verify_update_signature(bytes_of(manifest), bytes_of(signature_hex(manifest)), kHost).error(),
      kRejected);
}

}  // namespace
}  // namespace qm::client::updater
