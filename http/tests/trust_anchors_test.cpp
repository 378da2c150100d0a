/*
 * Checks TrustAnchors: the built-in public root set, PEM parsing that reads every certificate in
 * the text and refuses empty, non-certificate or damaged input, and lazy loading that calls the
 * text source only on first use. An unreadable lazy source yields zero certificates and no store.
 */
#include "http/trust_anchors.h"

#include <gtest/gtest.h>

#include "http/testing/test_certificate.h"

namespace qm::http {
namespace {

TEST(TrustAnchorsTest, PublicRootsAreCompiledIn) {
  // The Mozilla set has well over a hundred roots; a handful would mean a broken generator.
  EXPECT_GT(public_roots()->size(), 100U);
}

TEST(TrustAnchorsTest, ReadsEveryCertificateAndRefusesBrokenText) {
  const auto one = testing::make_test_certificate().certificate;
  const auto two = testing::make_test_certificate().certificate;
  auto anchors = TrustAnchors::from_pem(one + two);
  ASSERT_TRUE(anchors);
  EXPECT_EQ((*anchors)->size(), 2U);

  EXPECT_FALSE(TrustAnchors::from_pem(""));
  EXPECT_FALSE(TrustAnchors::from_pem("not a certificate"));
  auto damaged = one;
  // Damaging one character of the first certificate fails the whole text, even though the second
  // certificate is intact.
  damaged[damaged.size() / 2] = '!';
  EXPECT_FALSE(TrustAnchors::from_pem(damaged + two));
}

TEST(TrustAnchorsTest, ReadOnFirstUseOnly) {
  const auto pem = testing::make_test_certificate().certificate;
  int reads = 0;
  const auto anchors = TrustAnchors::on_first_use([&] {
    ++reads;
    return std::string_view(pem);
  });
  // Creating the anchors has not read the source yet; the first size() does, and later calls reuse
  // that result.
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(anchors->size(), 1U);
  EXPECT_NE(anchors->store(), nullptr);
  EXPECT_EQ(anchors->size(), 1U);
  EXPECT_EQ(reads, 1);

  const auto broken =
      TrustAnchors::on_first_use([] { return std::string_view("not a certificate"); });
  EXPECT_EQ(broken->size(), 0U);
  EXPECT_EQ(broken->store(), nullptr);
}

}  // namespace
}  // namespace qm::http
