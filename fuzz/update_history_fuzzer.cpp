// The history reader on any bytes; whatever it reads must come back unchanged through the writer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/src/updater/update_history.h"
#include "property.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qm::client::updater;
  const auto history = read_history(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!history) return 0;
  // Texts that were read are valid UTF-8, so the writer cannot fail on them.
  const auto written = write_history(*history);
  QM_FUZZ_CHECK(written && read_history(*written) == history);
  return 0;
}
