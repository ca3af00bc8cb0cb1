/*
 * Checks the base64 encoder and decoder against fixed vectors, against a simple second encoder and
 * against each other. The two local wrappers turn the raw-buffer and result interfaces into plain
 * strings, with a decoding failure shown as "error: " and its message. Decoding in pieces is then
 * held to whatever whole decoding gives, so the strictness cases need listing only once.
 */
#include "storage/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

namespace lumicrate::storage {
namespace {

std::string encode(const std::string& bytes) {
  // The encoder writes through a bare pointer, so the buffer must already have its full size;
  // three bytes need 4 characters and four need 8. The check below ties the count it returns to
  // that size.
  std::string out(base64::encoded_size(bytes.size()), '\0');
  const size_t written =
      base64::encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out.data());
  EXPECT_EQ(written, out.size());
  return out;
}

// Bit-by-bit encoder to check the table-driven one against.
std::string reference_encode(const std::string& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (unsigned char c : bytes) {
    bits = (bits << 8) | c;
    count += 8;
    while (count >= 6) out += kAlphabet[(bits >> (count -= 6)) & 63];
  }
  // Left-over bits are filled with zeros on the right. For "f", 01100110, the loop emits 011001,
  // 25 or 'Z', and leaves 10, which becomes 100000, 32 or 'g'; padding then makes "Zg==".
  if (count > 0) out += kAlphabet[(bits << (6 - count)) & 63];
  while (out.size() % 4 != 0) out += '=';
  return out;
}

TEST(Base64Test, EncodesTheStandardTestVectors) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                        Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="},
                        Case{"foobar", "Zm9vYmFy"}, Case{"\xfb\xff\xbf", "+/+/"}}) {
    EXPECT_EQ(encode(c.in), c.out) << c.in;
  }
}

TEST(Base64Test, MatchesTheReferenceForEveryLengthAroundTheUnrolledLoop) {
  std::mt19937 random(7);
  // Sizes 0 to 79 cover each remainder modulo 3 many times over. The fixed seed makes a failure
  // repeatable.
  for (size_t size = 0; size < 80; ++size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    EXPECT_EQ(encode(bytes), reference_encode(bytes)) << "size " << size;
  }
}

std::string decode(const std::string& text) {
  auto decoded = base64::decode(text);
  if (!decoded) return "error: " + decoded.error();
  return std::string(decoded->begin(), decoded->end());
}

TEST(Base64Test, DecodesOnlyStrictStandardBase64) {
  struct Case {
    const char* text;
    std::string expected;
  };
  // A final symbol with stray bits is refused: 'h' is 33, binary 100001, but before "==" its four
  // low bits must be zero. A wrong symbol is reported before a wrong length, as in "Zm9v\nYmFy"
  // with its nine characters, and padding inside the text counts as a wrong symbol, 61.
  const Case cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9vYmFy", "foobar"},
      {"+/+/", "\xfb\xff\xbf"},
      {"Zm9v\nYmFy", "error: Invalid symbol 10, offset 4."},
      {"Zm9v YmFy", "error: Invalid symbol 32, offset 4."},
      {"Zg", "error: Invalid padding"},
      {"Zm8", "error: Invalid padding"},
      {"Zm9vY", "error: Invalid padding"},
      {"Zh==", "error: Invalid last symbol 104, offset 1."},
      {"Zm9=", "error: Invalid last symbol 57, offset 2."},
      {"Zg==Zg==", "error: Invalid symbol 61, offset 2."},
      {"Z===", "error: Invalid symbol 61, offset 1."},
      {"-_-_", "error: Invalid symbol 45, offset 0."},
      {"Zm9v\xc3\xa9", "error: Invalid symbol 195, offset 4."},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.text), c.expected) << c.text;
}

TEST(Base64Test, DecodingReversesEncodingForEveryLength) {
  std::mt19937 random(11);
  for (size_t size = 0; size < 80; ++size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    EXPECT_EQ(decode(encode(bytes)), bytes) << "size " << size;
  }
}

// Decoding in pieces must give exactly what decoding the whole text gives, bytes or message,
// wherever the pieces happen to end.
TEST(Base64Test, DecodingInPiecesGivesWhatWholeDecodingGives) {
  std::mt19937 random(5);
  std::string bytes(40, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  const std::string valid = encode(bytes);  // 56 symbols
  std::vector<std::string> texts = {
      "",           "Zg==",        "Zm8=", "Zm9vYmFy", valid, valid + "Zg==", valid + "Zh==",
      valid + "Zg", "Zm9v" + valid};
  // The positions lie at the edges of four-symbol groups and at both ends. The 40 bytes leave one
  // over after 13 groups of three, so the valid text ends in "==" and an '=' at 55 leaves it
  // valid.
  for (const size_t at : {0, 3, 4, 11, 12, 55}) {
    for (const char bad : {'=', '\n', '-'}) {
      std::string broken = valid;
      broken[at] = bad;
      texts.push_back(broken);
    }
  }
  texts.push_back(valid.substr(0, 12) + "Zg==" + valid.substr(0, 12));  // padding mid-text
  for (const std::string& text : texts) {
    // Sizes 4 and 100 are not multiples of three, so whole groups cannot fill the buffer exactly;
    // 100 has room for any of these texts at once.
    for (const size_t buffer_size : {3, 4, 6, 9, 100}) {
      std::vector<uint8_t> buffer(buffer_size);
      std::string pieces;
      auto decoded = base64::decode_in_pieces(text, buffer, [&](std::span<const uint8_t> piece) {
        EXPECT_LE(piece.size(), buffer_size);
        pieces.append(piece.begin(), piece.end());
        return ok();
      });
      // Pieces may have reached the sink before an error is found. Only the message is compared
      // then, so a caller must be ready to discard what it has received.
      EXPECT_EQ(decoded ? pieces : "error: " + decoded.error(), decode(text))
          << text << " in pieces of " << buffer_size;
    }
  }
}

TEST(Base64Test, ASinkFailureStopsTheDecoding) {
  // Three bytes hold one group, so these eight symbols would take two calls; a count of 1 shows
  // that the second was not made.
  std::vector<uint8_t> buffer(3);
  int pieces = 0;
  auto decoded = base64::decode_in_pieces("Zm9vYmFy", buffer, [&](std::span<const uint8_t>) {
    ++pieces;
    return Result<>(fail("disk full"));
  });
  EXPECT_EQ(decoded ? "ok" : decoded.error(), "disk full");
  EXPECT_EQ(pieces, 1);
}

}  // namespace
}  // namespace lumicrate::storage
