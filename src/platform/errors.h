#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace qm {

// The one base of every error the program raises. The message is what the
// user reads in the error box, so it names the file and the reason.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Stream and file errors. Those about a file also carry its path and the
// system's reason on their own, for lists of problems.
class StreamError : public Error {
public:
    explicit StreamError(const std::string& message, std::string path = {}, std::string reason = {})
        : Error(message), path_(std::move(path)), reason_(std::move(reason)) {}

    const std::string& Path() const { return path_; }
    // The reason alone ("No space left on device"); the whole message when
    // the error carries none.
    std::string Reason() const { return reason_.empty() ? what() : reason_; }

private:
    std::string path_;
    std::string reason_;
};

class ReadError : public StreamError {
public:
    using StreamError::StreamError;
};

class WriteError : public StreamError {
public:
    using StreamError::StreamError;
};

// "Cannot open file "%s". %s"
class FileOpenError : public StreamError {
public:
    using StreamError::StreamError;
};

// "Cannot create file "%s". %s"
class FileCreateError : public StreamError {
public:
    using StreamError::StreamError;
};

}  // namespace qm
