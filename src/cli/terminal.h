#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace qm::cli {

// A name (a folder, a file, a source path) as the tool prints it: control
// characters written as \n, \t or \xNN, a backslash as \\, and bytes that
// are not UTF-8 as \xNN, so that no name can break a line of the output or
// send commands to the terminal.
std::string EscapedName(std::string_view name);

// True when standard input, or standard error, is a terminal.
bool StdinIsTerminal();
bool StderrIsTerminal();

// Reads one line from standard input without its line end ("\n" or "\r\n"),
// straight from the descriptor, a byte at a time: nothing beyond the line is
// taken from the input (the next line stays for the next read), and no copy
// of a password is left in a library's buffer. The line grows in memory that
// is wiped whenever it moves; what was in line before is wiped. With noEcho,
// and standard input a terminal, the typed characters are not shown (and the
// terminal is put right if a signal ends the program meanwhile); prompt goes
// to standard error first. False at the end of input when nothing was read.
bool ReadLine(std::string& line, const std::string& prompt, bool noEcho);

// Asks a yes/no question on the terminal; only "y" or "yes" is a yes.
bool AskYesNo(const std::string& question);

// Ctrl-C during a long operation asks it to stop after the picture in hand;
// a second Ctrl-C ends the program at once.
void CatchInterrupt();
bool Interrupted();

// A one-line progress bar on standard error, drawn only when standard error
// is a terminal. Its call operator fits a vault ProgressFn: it returns false
// once Ctrl-C has been pressed.
class ProgressBar {
public:
    explicit ProgressBar(std::string label);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    bool operator()(std::size_t done, std::size_t total);
    // Ends the bar's line; later output starts on a fresh one.
    void Finish();

private:
    std::string label_;
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace qm::cli
