#include "cli/terminal.h"

#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iostream>

namespace qm::cli {
namespace {

std::atomic<bool> gInterrupted{false};

extern "C" void OnInterrupt(int) {
    gInterrupted.store(true);
}

// Turns the terminal's echo off for as long as it lives.
class EchoOff {
public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (!active_) return;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
        std::cerr << '\n';  // the Enter that was not echoed
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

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
    static constexpr char kHex[] = "0123456789abcdef";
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
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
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
    line.clear();
    if (!prompt.empty()) std::cerr << prompt << std::flush;
    bool got;
    if (noEcho && StdinIsTerminal()) {
        EchoOff quiet;
        got = static_cast<bool>(std::getline(std::cin, line));
    } else {
        got = static_cast<bool>(std::getline(std::cin, line));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return got || !line.empty();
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
