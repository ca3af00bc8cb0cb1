#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/result.h"

namespace lumicrate::storage::base64 {

// Characters needed for `size` bytes in standard base64 with "=" padding.
constexpr size_t encoded_size(size_t size) { return (size + 2) / 3 * 4; }

// Writes the standard-alphabet, padded encoding of `size` bytes to `out`, which must hold
// encoded_size(size) characters. Returns the number written.
size_t encode(const uint8_t* in, size_t size, char* out);

// Strict decoding of standard base64: the RFC 4648 alphabet with "+" and "/", "=" padding
// exactly where the length needs it, no whitespace, and the unused bits of the last symbol zero.
// Anything else fails with a description naming the offending symbol and its offset.
Result<std::vector<uint8_t>> decode(std::string_view text);

// Receives decoded bytes; an error stops the decoding and is passed on.
using ByteSink = std::function<Result<>(std::span<const uint8_t>)>;

// Decodes as decode() does, a piece at a time into `buffer` (at least 3 bytes), each piece
// handed to `sink`: a picture of megabytes needs no buffer of its size. A fault in the text fails
// with decode()'s message, after the pieces before it were handed on.
Result<> decode_in_pieces(std::string_view text, std::span<uint8_t> buffer, const ByteSink& sink);

}  // namespace lumicrate::storage::base64
