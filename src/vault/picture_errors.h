#pragma once

#include "crypto/exceptions.h"

namespace qm {

// A picture operation (import, listing, export, deletion, moving) that could
// not be carried out. The message names the file or folder concerned.
class EPictureError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace qm
