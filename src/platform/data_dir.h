#pragma once

#include <string>

namespace qm::platform {

// The per-user data folder, without a trailing "/": $XDG_DATA_HOME when it is
// set and absolute, else $HOME/.local/share, followed by "/Quillmoor".
std::string DefaultDataDir();

}  // namespace qm::platform
