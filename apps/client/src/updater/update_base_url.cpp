#include "client/src/updater/update_base_url.h"

#include "readers/text.h"
#include "readers/url.h"

namespace qm::client::updater {

UpdateResult<UpdateBaseUrl> update_base_url(std::string_view server_address) {
  const auto url = readers::parse_url(readers::trim_white_space(server_address));
  if (!url) {
    return update_error<UpdateBaseUrl>("Некорректный адрес обновлений");
  }
  // The parser drops a port equal to the scheme's default, so https with no port is 443.
  if (url->scheme != "https" || !url->host || url->host->empty() || url->port ||
      !url->username.empty() || !url->password.empty() || url->path != "/" || url->query ||
      url->fragment) {
    return update_error<UpdateBaseUrl>(
        "Для обновлений нужен HTTPS-адрес сервера на порту 443 без пути");
  }
  return UpdateBaseUrl{*url->host, url->origin()};
}

}  // namespace qm::client::updater
