/*
 * Defines the boost::system error category for UI error codes and gives each errc value a message,
 * with a generic message for unknown values. ui_category returns one function-local static
 * instance, so codes are compared against the same category object.
 */
#include "ui/errc.h"

#include <string>

namespace qm::ui {
namespace {

class UiCategory final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "qm.ui"; }

  std::string message(int value) const override {
    switch (static_cast<errc>(value)) {
      case errc::no_gui_application:
        return "No GUI application exists to show a window";
      case errc::snapshot_not_written:
        return "The window picture could not be written";
      case errc::window_not_created:
        return "The window system did not create the window";
    }
    return "Unknown UI error";
  }
};

}  // namespace

const boost::system::error_category& ui_category() noexcept {
  static const UiCategory category;
  return category;
}

}  // namespace qm::ui
