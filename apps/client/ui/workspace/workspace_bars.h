#pragma once

namespace qm::client {

class WorkspaceScreen;

// Sets up the workspace's rail, channel header and conversation area: their inputs follow the
// main window and their callbacks act on it. Each handler does nothing once the window is
// gone.
void init_workspace_bars(WorkspaceScreen& workspace);

}  // namespace qm::client
