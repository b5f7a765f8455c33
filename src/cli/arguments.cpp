/*
 * Splits the argument words into options and positional words: the first word that is not an
 * option becomes the command and the rest become its arguments, in order. A value-taking option
 * takes its value after "=" or from the next word, and a lone "--" ends option parsing. An unknown
 * option or a missing value raises UsageError.
 */
#include "cli/arguments.h"

namespace qm::cli {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    bool optionsEnded = false;
    auto take = [&](std::size_t& i, const std::string& option) -> std::string {
        // A value-taking option as the last word, such as a trailing "--to", has no value to take.
        if (i + 1 >= args.size()) throw UsageError(option + " needs a value");
        return args[++i];
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" has size 1, so it is a positional word, not an option.
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            const auto eq = arg.find('=');
            const std::string name = arg.substr(0, eq);
            const bool hasValue = eq != std::string::npos;
            // Called only by options that need a value; without "=" it advances i past the value
            // word, so "--to out" consumes both words while "--to=out" consumes one.
            auto value = [&]() { return hasValue ? arg.substr(eq + 1) : take(i, name); };
            if (arg == "--") {
                optionsEnded = true;
            } else if (name == "--data-dir") {
                line.dataDir = value();
            } else if (name == "--to") {
                line.to = value();
            } else if (arg == "--password-stdin") {
                line.passwordStdin = true;
            } else if (arg == "--yes" || arg == "-y") {
                line.yes = true;
            } else if (arg == "--deep") {
                line.deep = true;
            } else if (arg == "--repair") {
                line.repair = true;
            } else if (arg == "--allow-duplicates") {
                line.allowDuplicates = true;
            } else if (arg == "--help" || arg == "-h") {
                line.help = true;
            } else {
                throw UsageError("unknown option " + arg);
            }
            continue;
        }
        if (line.command.empty()) {
            line.command = arg;
        } else {
            line.arguments.push_back(arg);
        }
    }
    return line;
}

}  // namespace qm::cli
