#include "cli/terminal.h"

#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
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

}  // namespace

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
