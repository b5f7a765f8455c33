#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qm::cli {

// What the command line asked for. Options may stand before or after the
// command; "--" ends them.
struct CommandLine {
    std::string command;                 // empty when none was given
    std::vector<std::string> arguments;  // the command's operands, in order
    std::optional<std::string> dataDir;  // --data-dir DIR
    std::optional<std::string> to;       // --to FOLDER or DIR
    bool passwordStdin = false;          // --password-stdin
    bool yes = false;                    // --yes: no question before deleting
    bool deep = false;                   // --deep: verify decodes every picture
    bool repair = false;                 // --repair: verify puts right what it can
    bool allowDuplicates = false;        // --allow-duplicates: import what the folder holds already
    bool help = false;                   // --help
};

// Parses argv[1..]. Raises UsageError for an unknown option or one without
// its value.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// A command line that cannot be carried out as written.
class UsageError : public std::exception {
public:
    explicit UsageError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

}  // namespace qm::cli
