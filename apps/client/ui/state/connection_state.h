#pragma once

#include <string>

#include "ui/property/callback.h"
#include "ui/property/property.h"

namespace qm::client {

// The link to the server: whether it is up, what the status line says, and whether a server
// action is under way. UI thread only.
struct ConnectionState {
  ConnectionState() = default;
  ConnectionState(const ConnectionState&) = delete;
  ConnectionState& operator=(const ConnectionState&) = delete;

  ui::Property<bool> online{false};
  ui::Property<std::string> connection_status{"Не подключено"};
  // A server action runs; the controls that start another wait.
  ui::Property<bool> busy{false};
  ui::Property<std::string> server_url{"http://127.0.0.1:8080"};

  ui::Callback<void(std::string)> change_server;
};

}  // namespace qm::client
