/*
 * Checks that Sha256::of and an incremental Sha256 fed in uneven pieces give the same known digest
 * for a 56-byte message.
 */
#include "identity/sha256.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace qm::identity {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  // The FIPS 180-2 two-block example.
  const std::string_view text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  const Sha256::Digest expected = {0x24, 0x8d, 0x6a, 0x61, 0xd2, 0x06, 0x38, 0xb8, 0xe5, 0xc0, 0x26,
                                   0x93, 0x0c, 0x3e, 0x60, 0x39, 0xa3, 0x3c, 0xe4, 0x59, 0x64, 0xff,
                                   0x21, 0x67, 0xf6, 0xec, 0xed, 0xd4, 0x19, 0xdb, 0x06, 0xc1};
  EXPECT_EQ(Sha256::of(bytes_of(text)), expected);

  // The pieces are 1, 0, 40 and 15 bytes, none aligned to a 64-byte block, so update must carry
  // partial input across calls and accept an empty span.
  Sha256 pieces;
  pieces.update(bytes_of(text.substr(0, 1)));
  pieces.update(bytes_of(text.substr(1, 0)));
  pieces.update(bytes_of(text.substr(1, 40)));
  pieces.update(bytes_of(text.substr(41)));
  EXPECT_EQ(pieces.finish(), expected);
}

}  // namespace
}  // namespace qm::identity
