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
  damaged[damaged.size() / 2] = '!';
  EXPECT_FALSE(TrustAnchors::from_pem(damaged + two));
}

}  // namespace
}  // namespace qm::http
