#pragma once

#include <cstdint>

// Eight bytes at a time: each function gives a word whose bytes have their high bit set where
// the test holds (exact as to whether any byte does). Long strings such as prompt texts and data
// URLs are checked this way instead of byte by byte.
namespace lumicrate::storage::byte_scan {

inline constexpr uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr uint64_t kHighs = 0x8080808080808080ULL;

constexpr uint64_t below(uint64_t word, uint8_t limit) {
  return (word - kOnes * limit) & ~word & kHighs;  // valid for limit <= 0x80
}
constexpr uint64_t equal(uint64_t word, uint8_t value) { return below(word ^ (kOnes * value), 1); }
constexpr uint64_t from_0x7f(uint64_t word) { return (((word & ~kHighs) + kOnes) | word) & kHighs; }

}  // namespace lumicrate::storage::byte_scan
