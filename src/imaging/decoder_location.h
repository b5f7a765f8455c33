#pragma once

#include <string>

namespace qm::imaging {

// The decoder helper program, looked for as decoder_pool.h says; empty when
// none is found.
std::string FindDecoderHelper();

}  // namespace qm::imaging
