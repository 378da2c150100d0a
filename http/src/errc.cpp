/*
 * Gives the qm.http error codes their category: one shared Category object names the domain and
 * turns each errc value into a readable message.
 */
#include "http/errc.h"

#include <string>

namespace qm::http {
namespace {

class Category final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "qm.http"; }

  std::string message(int value) const override {
    // A value outside the enum matches no case and falls through to the generic message below.
    switch (static_cast<errc>(value)) {
      case errc::timed_out:
        return "request timed out";
      case errc::connect_failed:
        return "could not connect to the server";
      case errc::body_too_large:
        return "reply body is too large";
      case errc::invalid_url:
        return "invalid URL";
      case errc::insecure_url:
        return "plain HTTP is allowed only for this machine";
      case errc::tls_setup_failed:
        return "TLS could not be set up";
      case errc::bad_status:
        return "reply carries no valid status code";
      case errc::invalid_header:
        return "header value holds CR, LF or NUL";
    }
    return "unknown HTTP error";
  }
};

}  // namespace

const boost::system::error_category& http_category() noexcept {
  // Built once, on first call; every call returns this same object, which category comparison
  // relies on.
  static const Category category;
  return category;
}

}  // namespace qm::http
