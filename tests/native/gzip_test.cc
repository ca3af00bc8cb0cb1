/*
 * Checks gzip by a round trip: each text is compressed, the size and leading magic bytes are
 * looked at, and gunzip must give the text back.
 */
#include "service/gzip.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace lumicrate::service {
namespace {

using testing::gunzip;

TEST(GzipTest, GivesOneGzipMemberOfTheText) {
  std::string repetitive;
  for (int i = 0; i < 20000; ++i)
    repetitive += R"({"id":"p)" + std::to_string(i) + R"(","tags":"sea"},)";
  std::string every_byte;
  // 37 is odd, so i * 37 modulo 256 runs through all 256 byte values in each of the eight rounds,
  // the zero byte included.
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
}  // namespace lumicrate::service
