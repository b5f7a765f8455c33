#pragma once

#include <string>

#include "cli/arguments.h"

namespace qm::cli {

// Exit statuses: 0 done; 1 the check found problems; 2 an error.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFindings = 1;
inline constexpr int kExitError = 2;

// Runs the command line's command on the vault in dataDir. Errors leave as
// exceptions; the caller prints them.
int RunCommand(const CommandLine& line, const std::string& dataDir);

// The help text of a command, or of the tool when command is empty; empty
// for an unknown command.
std::string HelpText(const std::string& command);

}  // namespace qm::cli
