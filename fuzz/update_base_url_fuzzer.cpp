// The update base-URL rule on any bytes; what it accepts is an https origin with a host and no
// port.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/src/updater/update_base_url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto base = qm::client::updater::update_base_url(text);
  if (!base) return 0;
  if (base->host.empty() || base->origin != "https://" + base->host) __builtin_trap();
  if (!base->host.starts_with('[') && base->host.find(':') != std::string::npos) __builtin_trap();
  if (base->host.find_first_of("/?#@ ") != std::string::npos) __builtin_trap();
  return 0;
}
