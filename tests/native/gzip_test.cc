#include "lib/gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace lumicrate::host {
namespace {

// What a gzip reader (the page's DecompressionStream) gets back from the member.
std::string gunzip(const std::string& member) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  std::string out;
  char buffer[4096];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
  stream.avail_in = static_cast<uInt>(member.size());
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  EXPECT_EQ(status, Z_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0U);  // one member, nothing after it
  inflateEnd(&stream);
  return out;
}

TEST(GzipTest, GivesOneGzipMemberOfTheText) {
  std::string repetitive;
  for (int i = 0; i < 20000; ++i)
    repetitive += R"({"id":"p)" + std::to_string(i) + R"(","tags":"sea"},)";
  std::string every_byte;
  for (int i = 0; i < 256 * 8; ++i) every_byte.push_back(static_cast<char>(i * 37));
  for (const std::string& text : {std::string(), std::string("{}"), repetitive, every_byte}) {
    auto member = gzip(text);
    ASSERT_TRUE(member.ok()) << member.error();
    ASSERT_GE(member->size(), 18U);  // header and trailer
    EXPECT_EQ(member->substr(0, 2), "\x1f\x8b");
    EXPECT_EQ(gunzip(*member), text);
  }
  EXPECT_LT(gzip(repetitive)->size(), repetitive.size() / 5);
}

}  // namespace
}  // namespace lumicrate::host
