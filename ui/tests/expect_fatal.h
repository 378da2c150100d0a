#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "ui/fatal.h"

namespace qm::ui::testing {

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Turns the runtime's fatal failures into exceptions for the lifetime of the fixture.
class FatalAsException {
 public:
  FatalAsException() : previous_(set_fatal_handler(&throw_it)) {}
  ~FatalAsException() { set_fatal_handler(previous_); }

 private:
  [[noreturn]] static void throw_it(std::string_view message) {
    throw FatalError(std::string(message));
  }
  FatalHandler previous_;
};

}  // namespace qm::ui::testing

// Runs `statement` and expects it to end in the runtime's fatal failure with `message`.
#define EXPECT_FATAL(statement, message)                                \
  do {                                                                  \
    ::qm::ui::testing::FatalAsException fatal_scope_;                   \
    try {                                                               \
      statement;                                                        \
      ADD_FAILURE() << "expected fatal failure: " << (message);         \
    } catch (const ::qm::ui::testing::FatalError& e) {                  \
      EXPECT_EQ(std::string_view(e.what()), std::string_view(message)); \
    }                                                                   \
  } while (false)
