// quillmoor-cli: the vault from a terminal. Parses the command line and hands
// it to the command; every error ends here, on standard error.

#include <iostream>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "platform/allocator.h"
#include "platform/data_dir.h"
#include "platform/errors.h"
#include "platform/locked_memory.h"

int main(int argc, char** argv) {
    using namespace qm::cli;
    // The key and the password are in this process's memory: no core dump.
    qm::platform::ForbidCoreDumps();
    qm::platform::TuneAllocatorForPictures();
    try {
        const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (line.help || line.command.empty() || line.command == "help") {
            std::string topic = line.command;
            if (topic == "help") topic = line.arguments.empty() ? "" : line.arguments[0];
            const std::string text = HelpText(topic);
            if (text.empty()) throw UsageError("unknown command \"" + topic + "\"");
            std::cout << text;
            // No command at all is a mistake; asking for help is not.
            return line.command.empty() && !line.help ? kExitError : kExitOk;
        }
        const std::string dataDir = line.dataDir.value_or(qm::platform::DefaultDataDir());
        return RunCommand(line, dataDir);
    } catch (const UsageError& e) {
        std::cerr << "quillmoor-cli: " << e.what() << "\nTry \"quillmoor-cli --help\".\n";
    } catch (const std::exception& e) {
        std::cerr << "quillmoor-cli: " << e.what() << '\n';
    }
    return kExitError;
}
