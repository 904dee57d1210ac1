#include "channel/request.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace inputagent {
namespace {

TEST(RequestTest, OnlyAnObjectWithATextCmdDecodes) {
  struct Case {
    std::string line;
    std::optional<std::string> command;
  } cases[] = {
      {R"({"cmd":"cursor"})", "cursor"},
      {" \t{\"cmd\":\"cursor\"} \t\r", "cursor"},
      {R"({"cmd":""})", ""},
      {R"({"cmd":"Cursor "})", "Cursor "},
      {R"({"x":1,"cmd":"move","y":2})", "move"},
      {R"({"cmd":"a\u0000b"})", std::string("a\0b", 3)},
      {R"({"cmd":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
      {R"({"cmd":"x","cmd":"y"})", "y"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {R"(["cursor"])", std::nullopt},
      {R"("cursor")", std::nullopt},
      {"5", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"{}", std::nullopt},
      {R"({"cmd":null})", std::nullopt},
      {R"({"cmd":5})", std::nullopt},
      {R"({"cmd":["cursor"]})", std::nullopt},
      {R"({"cmd":{"a":1}})", std::nullopt},
      {R"({"command":"cursor"})", std::nullopt},
      {R"({"CMD":"cursor"})", std::nullopt},
      {R"({"cmd":"cursor"}{"cmd":"cursor"})", std::nullopt},
      {R"({"cmd":"cursor"} x)", std::nullopt},
      {R"({"cmd":"cursor",})", std::nullopt},
      {R"({"cmd":"cursor"}//)", std::nullopt},
      {R"({"cmd":"cursor","x":01})", std::nullopt},
      {R"({"cmd":"cursor","x":NaN})", std::nullopt},
      {R"({"cmd":"cursor","x":1.})", std::nullopt},
      {R"({'cmd':'cursor'})", std::nullopt},
      {"{\"cmd\":\"cur\tsor\"}", std::nullopt},
      {std::string("{\"cmd\":\"cursor\"}\0", 17), std::nullopt},
      {R"({"cmd":"cursor")", std::nullopt},
      {R"({"cmd":"cursor","x":[1,2,]})", std::nullopt},
      {"{\"cmd\":\"\xFF\"}", std::nullopt},
      {"{\"cmd\":\"c\",\"pad\":\"\xED\xA0\x80\"}", std::nullopt},
      // Valid numbers of any size are accepted.
      {R"({"cmd":"n","x":123456789012345678901234567890,"y":1e400,"a":-1e-400})",
       "n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::optional<Request> request = Request::decode(c.line);
    ASSERT_EQ(request.has_value(), c.command.has_value());
    if (request) {
      EXPECT_EQ(request->command(), *c.command);
    }
  }
}

TEST(RequestTest, NestingIsLimitedButGenerous) {
  const size_t limit = Request::kMaxDepth;
  auto nested = [](size_t depth) {
    return R"({"cmd":"cursor","pad":)" + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}";
  };
  EXPECT_TRUE(Request::decode(nested(limit)));
  EXPECT_FALSE(Request::decode(nested(limit + 1)));
  EXPECT_FALSE(Request::decode(std::string(1 << 20, '[')));
}

TEST(RequestTest, ReadersTakeOnlyTheirKindAndOtherwiseTheDefault) {
  std::optional<Request> request = Request::decode(
      R"({"cmd":"c","text":"Ab ","x":2.0,"y":2.5,"count":"3","mods":null,)"
      R"("dir":["up"],"amount":{"a":1},"repeat":true,"duration":-1e400,)"
      R"("x1":9223372036854775808,"y1":1e2,"other":"ignored"})");
  ASSERT_TRUE(request);
  const Request& r = *request;

  EXPECT_EQ(r.text("text", "d"), "Ab ");
  EXPECT_EQ(r.text("x", "d"), "d");
  EXPECT_EQ(r.text("mods"), std::nullopt);
  EXPECT_EQ(r.text("missing"), std::nullopt);
  EXPECT_EQ(r.text("dir", "down"), "down");

  EXPECT_EQ(r.integer("x", 7), 2);
  EXPECT_EQ(r.integer("y", 7), 7);
  EXPECT_EQ(r.integer("count", 7), 7);
  EXPECT_EQ(r.integer("repeat", 7), 7);
  EXPECT_EQ(r.integer("x1", 7), 7);
  EXPECT_EQ(r.integer("y1", 7), 100);
  EXPECT_EQ(r.integer("amount", 7), 7);

  EXPECT_EQ(r.number("y", 0), 2.5);
  EXPECT_EQ(r.number("x1", 0), 9223372036854775808.0);
  EXPECT_EQ(r.number("duration", 0), -HUGE_VAL);
  EXPECT_EQ(r.number("text", 4), 4);
  EXPECT_EQ(r.number("mods", 4), 4);

  EXPECT_TRUE(r.has("mods"));
  EXPECT_TRUE(r.has("amount"));
  EXPECT_FALSE(r.has("x2"));
  EXPECT_FALSE(r.has("other"));
}

TEST(RequestTest, LaterOccurrenceOfANameCounts) {
  std::optional<Request> request =
      Request::decode(R"({"cmd":"c","x":1,"x":"two","y":[1],"y":3})");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->number("x", 0), 0);
  EXPECT_EQ(request->text("x", ""), "two");
  EXPECT_EQ(request->number("y", 0), 3);
}

TEST(RequestTest, MembersInsideNestedValuesAreNotTopLevel) {
  std::optional<Request> request = Request::decode(
      R"({"cmd":"c","pad":{"x":5,"text":"no","y":[{"cmd":"d"}]},"y":1})");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->command(), "c");
  EXPECT_FALSE(request->has("x"));
  EXPECT_FALSE(request->has("text"));
  EXPECT_EQ(request->number("y", 0), 1);
}

TEST(RequestTest, EscapedNamesAreTheirCharacters) {
  // The parser hands over a name written with escapes in pieces: the pieces
  // make the name, and only the whole name may match.
  struct Case {
    std::string line;
    bool hasX;
  } cases[] = {
      {R"({"cmd":"c","\u0078":5})", true},
      {R"({"cmd":"c","\u0078\u0031":5})", false},
      {R"({"cmd":"c","AAAAAAAAAA\u0078":5})", false},
      {R"({"cmd":"c","AAAAAAAA\u0041\u0078":5})", false},
      {R"({"cmd":"c","\u0041AAAAAAAAAAAAAAAx":5})", false},
      {R"({"cmd":"c","x\u0000":5})", false},
      {R"({"cmd":"c","\u0000x":5})", false},
      {R"({"cmd":"c","pad\u0041":{"\u0078":1},"y":2})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::optional<Request> request = Request::decode(c.line);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->has("x"), c.hasX);
    EXPECT_EQ(request->number("x", 0), c.hasX ? 5 : 0);
  }
  // A long name that is no member leaves the next name whole.
  std::optional<Request> request = Request::decode(
      R"({"c\u006dd":"m","durationAAAAA\u0041":1,"dur\u0061tion":2,"x\u0031":3})");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->command(), "m");
  EXPECT_EQ(request->number("duration", 0), 2);
  EXPECT_EQ(request->number("x1", 0), 3);
  EXPECT_FALSE(request->has("x"));
}

TEST(RequestTest, NumbersAreReadExactlyFromTheirText) {
  std::optional<Request> request = Request::decode(
      R"({"cmd":"c","x":100.00000000000001,"y":-0,"x1":1.797693134862315808e308)"
      R"(,"y1":18446744073709551617,"x2":9007199254740993})");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->number("x", 0), 100.00000000000001);
  EXPECT_NE(request->number("x", 0), 100);
  EXPECT_FALSE(std::signbit(request->number("y", 1)));
  EXPECT_EQ(request->number("x1", 0), HUGE_VAL);
  EXPECT_EQ(request->number("y1", 0), 18446744073709551616.0);
  EXPECT_EQ(request->number("x2", 0), 9007199254740992.0);

  // Locations as other JSON writers print them, 17 significant digits.
  std::mt19937_64 random(8);
  std::uniform_real_distribution<double> location(-5000, 5000);
  for (int i = 0; i < 2000; ++i) {
    const double value = location(random);
    char line[80];
    std::snprintf(line, sizeof line, R"({"cmd":"move","x":%.17g})", value);
    SCOPED_TRACE(line);
    request = Request::decode(line);
    ASSERT_TRUE(request);
    ASSERT_EQ(request->number("x", 0), value);
  }
}

}  // namespace
}  // namespace inputagent
