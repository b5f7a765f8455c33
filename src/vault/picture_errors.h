#pragma once

#include "platform/errors.h"

namespace qm {

// A picture operation (import, listing, export, deletion, moving) that could
// not be carried out. The message names the file or folder concerned.
class PictureError : public Error {
public:
    using Error::Error;
};

}  // namespace qm
