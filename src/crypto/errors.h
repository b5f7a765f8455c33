#pragma once

#include "platform/errors.h"

namespace qm {

// A cipher used wrongly: a key of the wrong size, no key at all.
class CipherError : public Error {
public:
    using Error::Error;
};

// A hash used before it was started.
class HashError : public Error {
public:
    using Error::Error;
};

}  // namespace qm
