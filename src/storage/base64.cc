#include "storage/base64.h"

#include <array>
#include <cstring>
#include <string>

namespace lumicrate::storage::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every 12-bit group maps to its two output characters, so three input bytes take two lookups.
// Pictures of several megabytes are encoded on every library load; this is the hot loop.
constexpr std::array<char, size_t{4096} * 2> make_pair_table() {
  std::array<char, size_t{4096} * 2> table{};
  for (size_t i = 0; i < 4096; ++i) {
    table[2 * i] = kAlphabet[i >> 6];
    table[2 * i + 1] = kAlphabet[i & 63];
  }
  return table;
}
constexpr auto kPairs = make_pair_table();

inline void encode_triple(const uint8_t* in, char* out) {
  const uint32_t bits = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
  std::memcpy(out, &kPairs[size_t{2} * (bits >> 12)], 2);
  std::memcpy(out + 2, &kPairs[size_t{2} * (bits & 0xfff)], 2);
}

// Decoding tables, one per position in a group of four, with each symbol's six bits already
// shifted into place. An invalid symbol sets a bit above the 24 data bits, so one compare per
// group catches any of them.
constexpr uint32_t kInvalid = 1U << 24;
constexpr int symbol_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
constexpr std::array<uint32_t, 256> make_decode_table(int shift) {
  std::array<uint32_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const int value = symbol_value(static_cast<unsigned char>(c));
    table[c] = value < 0 ? kInvalid : static_cast<uint32_t>(value) << shift;
  }
  return table;
}
constexpr auto kDecode0 = make_decode_table(18);
constexpr auto kDecode1 = make_decode_table(12);
constexpr auto kDecode2 = make_decode_table(6);
constexpr auto kDecode3 = make_decode_table(0);

Error invalid_symbol(std::string_view text, size_t offset) {
  return fail("Invalid symbol " + std::to_string(static_cast<unsigned char>(text[offset])) +
              ", offset " + std::to_string(offset) + ".");
}

// The first symbol at or after `from` that is not in the alphabet.
size_t first_invalid(std::string_view text, size_t from) {
  while (from < text.size() && symbol_value(static_cast<unsigned char>(text[from])) >= 0) ++from;
  return from;
}

// Decodes `text` into `out`, which holds at least decoded_capacity(text) bytes; gives the number
// of bytes decoded.
Result<size_t> decode_into(std::string_view text, uint8_t* out) {
  const size_t size = text.size();
  if (size == 0) return size_t{0};
  // Padding: at most two "=", only at the very end of a complete last group.
  size_t padding = 0;
  while (padding < 2 && padding < size && text[size - 1 - padding] == '=') ++padding;
  const size_t symbols = size - padding;
  if (size % 4 != 0) {
    if (const size_t bad = first_invalid(text, 0); bad < symbols) return invalid_symbol(text, bad);
    return fail("Invalid padding");
  }

  const size_t full_groups = symbols / 4;
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  uint8_t* cursor = out;
  uint32_t seen = 0;  // collects the invalid bit of every group; checked once at the end
  for (size_t group = 0; group < full_groups; ++group, in += 4, cursor += 3) {
    const uint32_t bits = kDecode0[in[0]] | kDecode1[in[1]] | kDecode2[in[2]] | kDecode3[in[3]];
    seen |= bits;
    cursor[0] = static_cast<uint8_t>(bits >> 16);
    cursor[1] = static_cast<uint8_t>(bits >> 8);
    cursor[2] = static_cast<uint8_t>(bits);
  }
  if (padding > 0) seen |= kDecode0[in[0]] | kDecode1[in[1]] | (padding == 1 ? kDecode2[in[2]] : 0);
  if ((seen & kInvalid) != 0) return invalid_symbol(text, first_invalid(text, 0));

  if (padding > 0) {
    // The last group holds 2 symbols (one byte) or 3 symbols (two bytes); the bits beyond them
    // must be zero, or two different texts would decode to the same bytes.
    const uint32_t bits = kDecode0[in[0]] | kDecode1[in[1]] | (padding == 1 ? kDecode2[in[2]] : 0);
    const uint32_t unused = padding == 2 ? (bits & 0xffff) : (bits & 0xff);
    if (unused != 0) {
      const size_t last = size - padding - 1;
      return fail("Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[last])) +
                  ", offset " + std::to_string(last) + ".");
    }
    cursor[0] = static_cast<uint8_t>(bits >> 16);
    if (padding == 1) cursor[1] = static_cast<uint8_t>(bits >> 8);
  }
  return full_groups * 3 + (padding == 0 ? 0 : 3 - padding);
}

constexpr size_t decoded_capacity(std::string_view text) { return text.size() / 4 * 3; }

}  // namespace

Result<std::vector<uint8_t>> decode(std::string_view text) {
  std::vector<uint8_t> out(decoded_capacity(text));
  auto decoded = decode_into(text, out.data());
  if (!decoded) return std::move(decoded).take_error();
  out.resize(*decoded);
  return out;
}

Result<> decode_in_pieces(std::string_view text, std::span<uint8_t> buffer, const ByteSink& sink) {
  // Whole groups of four symbols, so that each piece but the last is a valid text of its own.
  const size_t piece = buffer.size() / 3 * 4;
  for (size_t at = 0; at < text.size(); at += piece) {
    const std::string_view part = text.substr(at, piece);
    // Padding belongs to the very end only: a piece before the last must not end in "=".
    const bool last = at + piece >= text.size();
    auto decoded = last || part.back() != '=' ? decode_into(part, buffer.data())
                                              : Result<size_t>(fail("Invalid padding"));
    if (!decoded) {
      // The message names the fault's offset in the whole text, as decode() gives it.
      auto whole = decode(text);
      return whole ? fail("Invalid base64") : std::move(whole).take_error();
    }
    if (auto taken = sink(buffer.first(*decoded)); !taken) return taken;
  }
  return ok();
}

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
