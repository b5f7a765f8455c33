#pragma once

// The pool's one entry point for the requests this library sends.

#include <functional>
#include <optional>

#include "imaging/decoder_process.h"

namespace qm::imaging {

// Tells whether an answer is one the request could have; when not, the
// helper broke the protocol and is replaced.
using AnswerCheck = std::function<bool(const DecoderProcess::Answer&)>;

// Runs request on a helper of the pool, with descriptor (-1 for none);
// nullopt when no helper answered it sensibly.
std::optional<DecoderProcess::Answer> AskDecoder(const protocol::Request& request, int descriptor,
                                                 const AnswerCheck& check);

}  // namespace qm::imaging
