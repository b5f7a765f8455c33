#pragma once

#include <stdexcept>
#include <string>

namespace qm {

// The one base of every error the engine and the vault raise. The message is
// what the user reads in the error box.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ECipher : public Exception {
public:
    using Exception::Exception;
};

class EBlockCipher : public ECipher {
public:
    using ECipher::ECipher;
};

class EHash : public Exception {
public:
    using Exception::Exception;
};

// Stream and file errors, as a run-time library's file streams raise them.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// "Cannot open file "%s". %s"
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// "Cannot create file "%s". %s"
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

}  // namespace qm
