/*
 * Gives the server's error codes a Boost.System category with readable messages, and maps each
 * code to the HTTP status it is answered with. Both switches cover the same enumerators and have a
 * fallback for values outside them.
 */
#include "devserver/errc.h"

#include <string>

namespace qm::devserver {
namespace {

class Category final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "devserver"; }

  std::string message(int value) const override {
    switch (static_cast<errc>(value)) {
      case errc::bad_request:
        return "bad request";
      case errc::unauthorized:
        return "not signed in";
      case errc::forbidden:
        return "not allowed";
      case errc::not_found:
        return "not found";
      case errc::method_not_allowed:
        return "method not allowed";
      case errc::conflict:
        return "conflict";
      case errc::gone:
        return "gone";
      case errc::payload_too_large:
        return "request body too large";
      case errc::storage:
        return "database failure";
      case errc::media_server_unreachable:
        return "media server unreachable";
      case errc::voice_unavailable:
        return "voice unavailable";
    }
    // Reached only for an int that matches no enumerator.
    return "unknown devserver error";
  }
};

}  // namespace

const boost::system::error_category& devserver_category() noexcept {
  // One function-local instance, built on first use, so every error code made with this category
  // refers to the same object.
  static const Category category;
  return category;
}

unsigned http_status(errc e) noexcept {
  switch (e) {
    case errc::bad_request:
      return 400;
    case errc::unauthorized:
      return 401;
    case errc::forbidden:
      return 403;
    case errc::not_found:
      return 404;
    case errc::method_not_allowed:
      return 405;
    case errc::conflict:
      return 409;
    case errc::gone:
      return 410;
    case errc::payload_too_large:
      return 413;
    case errc::storage:
      return 500;
    case errc::media_server_unreachable:
      return 502;
    case errc::voice_unavailable:
      return 503;
  }
  // Any value outside the enum is answered as an internal server error.
  return 500;
}

}  // namespace qm::devserver
