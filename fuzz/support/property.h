#pragma once

#include <cstdio>
#include <cstdlib>

// A property of a reader that the input broke. Aborting hands the input to libFuzzer as a
// finding, and fails the replay with the message above the name of the input.
#define QM_FUZZ_CHECK(condition)                                                            \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)
