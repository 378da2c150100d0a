// The signature-text decoder on any bytes; what it accepts is the trimmed text's 64 bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/src/updater/update_signature.h"
#include "property.h"
#include "readers/hex.h"
#include "readers/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto signature = qm::client::updater::decode_update_signature(text);
  if (!signature) return 0;
  std::string trimmed(qm::readers::trim_white_space(text));
  // Folds only ASCII A–Z, so upper- or mixed-case hex the decoder accepted compares equal to
  // to_hex's rendering of the decoded bytes.
  std::ranges::transform(trimmed, trimmed.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  // Any other byte left in the trimmed text, such as a separator, makes the property fail.
  QM_FUZZ_CHECK(qm::readers::to_hex(*signature) == trimmed);
  return 0;
}
