#pragma once

#include <sodium.h>

#include <cstdlib>

namespace qm::identity {

// libsodium must be initialised before its random source and its fastest code paths are used.
// sodium_init is thread-safe and idempotent; it fails only when the system has no random source.
inline void ensure_sodium() {
  if (sodium_init() < 0) {
    std::abort();
  }
}

}  // namespace qm::identity
