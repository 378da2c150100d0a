// The manifest reader on any bytes, and the version and URL parsers on whatever it reads.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "identity/release_manifest.h"
#include "identity/semantic_version.h"
#include "property.h"
#include "readers/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto manifest = qm::identity::read_release_manifest(bytes);
  if (manifest) {
    static const auto running = qm::identity::parse_semantic_version("0.2.7");
    const auto version = qm::identity::parse_semantic_version(manifest->version);
    // Equal only when written alike, so the order agrees with the text.
    QM_FUZZ_CHECK(!version || ((*version <=> *running) == 0) == (manifest->version == "0.2.7"));
    (void)qm::readers::parse_url(manifest->installer_url);
  }
  return 0;
}
