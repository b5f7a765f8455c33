#pragma once

#include <stdexcept>
#include <string>

namespace qm {

// The one base of every error the program raises. The message is what the
// user reads in the error box, so it names the file and the reason.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Stream and file errors.
class StreamError : public Error {
public:
    using Error::Error;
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
