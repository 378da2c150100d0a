/*
 * Gives the runtime's errc values their messages under a category named qm.runtime;
 * runtime_category returns one function-local static instance, so comparing error codes by
 * category works.
 */
#include "runtime/errc.h"

#include <string>

namespace qm::runtime {
namespace {

class Category final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "qm.runtime"; }

  std::string message(int value) const override {
    switch (static_cast<errc>(value)) {
      case errc::queue_full:
        return "queue is full";
      case errc::closed:
        return "channel is closed";
      case errc::queue_empty:
        return "queue is empty";
      case errc::task_aborted:
        return "task was aborted";
      case errc::task_failed:
        return "task ended with an exception";
      case errc::already_joined:
        return "task was joined already";
    }
    // Integers outside the enum's cases end up here.
    return "unknown runtime error";
  }
};

}  // namespace

const boost::system::error_category& runtime_category() noexcept {
  static const Category category;
  return category;
}

}  // namespace qm::runtime
