#include "cli/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>

#include "platform/hex.h"
#include "vault/secret_text.h"

namespace qm::cli {
namespace {

std::atomic<bool> gInterrupted{false};

extern "C" void OnInterrupt(int) {
    gInterrupted.store(true);
}

// The terminal as it was before the echo went off, for a signal handler to
// put back.
termios gSavedTerminal{};

extern "C" void RestoreTerminalAndDie(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered once the handler returns: the usual death
}

// Turns the terminal's echo off for as long as it lives. A signal that ends
// the program meanwhile (Ctrl-C, a hang-up) first turns it back on.
class EchoOff {
public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &gSavedTerminal) != 0) return;
        struct sigaction action {};
        action.sa_handler = RestoreTerminalAndDie;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &previous_[i]);
        termios quiet = gSavedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
            std::cerr << '\n';  // the Enter that was not echoed
        }
        for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    static constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    std::array<struct sigaction, 4> previous_{};
    bool active_ = false;
};

// Appends c to line; when line must grow, its bytes move into a larger
// buffer and the old one is wiped before it is let go.
void AppendWiping(std::string& line, char c) {
    if (line.size() == line.capacity()) {
        std::string larger;
        larger.reserve(std::max<std::size_t>(64, line.capacity() * 2));
        larger.append(line);
        WipeString(line);
        line.swap(larger);
    }
    line += c;
}

// One line from the descriptor of standard input, as ReadLine says.
bool ReadLineFromDescriptor(std::string& line) {
    WipeString(line);
    bool got = false;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got = true;
        if (c == '\n') break;
        AppendWiping(line, c);
    }
    c = 0;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return got;
}

// The length of the UTF-8 character starting at text[i], or 0 when the bytes
// there are not one.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (byte >= 0xC2 && byte <= 0xDF)
        length = 2, code = byte & 0x1F;
    else if (byte >= 0xE0 && byte <= 0xEF)
        length = 3, code = byte & 0x0F;
    else if (byte >= 0xF0 && byte <= 0xF4)
        length = 4, code = byte & 0x07;
    else
        return 0;
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and C1 controls are not let through.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))) return 0;
    if (code >= 0xD800 && code <= 0xDFFF) return 0;
    if (code >= 0x80 && code <= 0x9F) return 0;
    return length;
}

}  // namespace

std::string EscapedName(std::string_view name) {
    std::string text;
    text.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte >= 0x80) {
            if (const std::size_t length = Utf8Length(name, i)) {
                text.append(name.substr(i, length));
                i += length;
                continue;
            }
        }
        if (byte == '\\')
            text += "\\\\";
        else if (byte == '\n')
            text += "\\n";
        else if (byte == '\t')
            text += "\\t";
        else if (byte < 0x20 || byte >= 0x7F) {
            text += "\\x";
            platform::AppendHex(text, byte);
        } else {
            text += static_cast<char>(byte);
        }
        ++i;
    }
    return text;
}

bool StdinIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}
bool StderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

bool ReadLine(std::string& line, const std::string& prompt, bool noEcho) {
    // The echo goes off before the prompt is shown, so that nothing typed
    // in answer to it is ever echoed (or flushed away with the echo's change).
    std::optional<EchoOff> quiet;
    if (noEcho && StdinIsTerminal()) quiet.emplace();
    if (!prompt.empty()) std::cerr << prompt << std::flush;
    return ReadLineFromDescriptor(line);
}

bool AskYesNo(const std::string& question) {
    std::string answer;
    if (!ReadLine(answer, question + " [y/N] ", false)) return false;
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

void CatchInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;  // the second Ctrl-C ends the program
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() {
    return gInterrupted.load();
}

ProgressBar::ProgressBar(std::string label) : label_(std::move(label)), enabled_(StderrIsTerminal()) {}

ProgressBar::~ProgressBar() {
    Finish();
}

bool ProgressBar::operator()(std::size_t done, std::size_t total) {
    if (enabled_ && total > 0) {
        const auto now = std::chrono::steady_clock::now();
        if (done == total || !drawn_ || now - lastDraw_ > std::chrono::milliseconds(100)) {
            constexpr std::size_t kWidth = 30;
            const std::size_t filled = done * kWidth / total;
            std::string bar(filled, '#');
            bar.append(kWidth - filled, ' ');
            std::fprintf(stderr, "\r%s [%s] %zu/%zu", label_.c_str(), bar.c_str(), done, total);
            std::fflush(stderr);
            drawn_ = true;
            lastDraw_ = now;
        }
    }
    return !Interrupted();
}

void ProgressBar::Finish() {
    if (drawn_) {
        std::fputc('\n', stderr);
        drawn_ = false;
    }
}

}  // namespace qm::cli
