#include "storage/json_text.h"

#include <gtest/gtest.h>

namespace lumicrate::storage {
namespace {

// The fast way through flat string objects must give exactly what the JSON reader gives, or
// step aside for it.
TEST(JsonTextTest, FlatStringObjectsParseAsTheReaderParsesThem) {
  struct Case {
    const char* text;
    bool flat;
  };
  const Case cases[] = {
      {R"({"promptId":"p","kind":"image","dataUrl":"data:image/png;base64,iVBORw0KGgo="})", true},
      {" \t\r\n{ \"a\" : \"b\" , \"c\":\"\" }\n", true},
      {"{}", true},
      {R"({"a":"x","a":"y"})", true},
      {R"({"a":"line\nbreak"})", false},
      {R"({"a":"\u00e9"})", false},
      {"{\"a\":\"\xc3\xa9\"}", false},
      {"{\"a\":\"tab\there\"}", false},
      {R"({"a":1})", false},
      {R"({"a":null})", false},
      {R"({"a":"b",})", false},
      {R"({"a":"b"} x)", false},
      {R"({"a" "b"})", false},
      {R"({"a":"b")", false},
      {R"(["a"])", false},
      {"", false},
      // Long enough that the odd byte falls in the part checked eight bytes at a time.
      {R"({"a":"data:image/png;base64,iVBORw0KGgoAAAANSUhEUg+/=="})", true},
      {"{\"a\":\"0123456789abcdef\x7f"
       "0123456789\"}",
       false},
      {"{\"a\":\"0123456789abcdef\x1f"
       "0123456789\"}",
       false},
      {"{\"a\":\"0123456789abcdef\\\\0123456789\"}", false},
      {"{\"a\":\"0123456789abcdef\xc3\xa9"
       "0123456789\"}",
       false},
      {"{\"a\":\"0123456789abcdef~ 0123456789\"}", true},
  };
  for (const Case& c : cases) {
    const auto flat = parse_flat_string_object(c.text);
    EXPECT_EQ(flat.has_value(), c.flat) << c.text;
    const auto full = parse_json(c.text);
    if (flat) {
      ASSERT_TRUE(full.ok()) << c.text;
      EXPECT_EQ(*flat, *full) << c.text;
      EXPECT_EQ(*flat, Json::parse(c.text)) << c.text;
    }
  }
}

}  // namespace
}  // namespace lumicrate::storage
