#pragma once

#include <cstddef>
#include <cstdint>

namespace lumicrate::storage::base64 {

// Characters needed for `size` bytes in standard base64 with "=" padding.
constexpr size_t encoded_size(size_t size) { return (size + 2) / 3 * 4; }

// Writes the standard-alphabet, padded encoding of `size` bytes to `out`, which must hold
// encoded_size(size) characters. Returns the number written.
size_t encode(const uint8_t* in, size_t size, char* out);

}  // namespace lumicrate::storage::base64
