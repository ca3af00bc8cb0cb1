#include "storage/base64.h"

#include <array>
#include <cstring>

namespace lumicrate::storage::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every 12-bit group maps to its two output characters, so three input bytes take two lookups.
// Pictures of several megabytes are encoded on every library load; this is the hot loop.
constexpr std::array<char, 4096 * 2> make_pair_table() {
  std::array<char, 4096 * 2> table{};
  for (int i = 0; i < 4096; ++i) {
    table[2 * i] = kAlphabet[i >> 6];
    table[2 * i + 1] = kAlphabet[i & 63];
  }
  return table;
}
constexpr auto kPairs = make_pair_table();

inline void encode_triple(const uint8_t* in, char* out) {
  const uint32_t bits = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
  std::memcpy(out, &kPairs[2 * (bits >> 12)], 2);
  std::memcpy(out + 2, &kPairs[2 * (bits & 0xfff)], 2);
}

}  // namespace

size_t encode(const uint8_t* in, size_t size, char* out) {
  char* const start = out;
  size_t i = 0;
  for (; i + 12 <= size; i += 12, out += 16) {
    encode_triple(in + i, out);
    encode_triple(in + i + 3, out + 4);
    encode_triple(in + i + 6, out + 8);
    encode_triple(in + i + 9, out + 12);
  }
  for (; i + 3 <= size; i += 3, out += 4) encode_triple(in + i, out);
  if (const size_t rest = size - i; rest > 0) {
    const uint32_t bits = (uint32_t{in[i]} << 16) | (rest == 2 ? uint32_t{in[i + 1]} << 8 : 0);
    out[0] = kAlphabet[(bits >> 18) & 63];
    out[1] = kAlphabet[(bits >> 12) & 63];
    out[2] = rest == 2 ? kAlphabet[(bits >> 6) & 63] : '=';
    out[3] = '=';
    out += 4;
  }
  return static_cast<size_t>(out - start);
}

}  // namespace lumicrate::storage::base64
