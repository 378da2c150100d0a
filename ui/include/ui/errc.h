#pragma once

#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>
#include <type_traits>

namespace qm::ui {

using boost::system::error_code;
template <class T>
using Result = boost::system::result<T, error_code>;

// Failures of the window system that a caller can meet and report.
enum class errc {
  no_gui_application = 1,  // a window was asked for before the GUI application existed
  snapshot_not_written,    // the picture could not be encoded or written
  window_not_created,      // the window system gave a window no native window to show it in
};

const boost::system::error_category& ui_category() noexcept;

inline error_code make_error_code(errc e) noexcept { return {static_cast<int>(e), ui_category()}; }

}  // namespace qm::ui

template <>
struct boost::system::is_error_code_enum<qm::ui::errc> : std::true_type {};
