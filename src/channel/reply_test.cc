#include "channel/reply.h"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace inputagent {
namespace {

TEST(ReplyTest, SerialisesCompactly) {
  struct Case {
    Reply reply;
    std::optional<std::string> line;
  } cases[] = {
      {Reply::success(), R"({"ok":true})"},
      {Reply::ok(false), R"({"ok":false})"},
      {Reply::error("bad command"), R"({"error":"bad command"})"},
      {Reply::success().with("x", 512.0).with("y", -3.0),
       R"({"ok":true,"x":512,"y":-3})"},
      {Reply::success().with("x", 0.5), R"({"ok":true,"x":5E-1})"},
      {Reply::success().with("x", 1e300), R"({"ok":true,"x":1E300})"},
      {Reply::error("Unknown key: \"\\\n\x01 \xC3\xA9"),
       R"({"error":"Unknown key: \"\\\n\u0001 é"})"},
      {Reply::error(std::string("a\0b", 3)), R"({"error":"a\u0000b"})"},
      // What JSON cannot carry is not written at all.
      {Reply::success().with("x", HUGE_VAL), std::nullopt},
      {Reply::success().with("y", std::nan("")), std::nullopt},
      {Reply::error("\xFF"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.value_or("<nothing>"));
    EXPECT_EQ(serialize(c.reply), c.line);
  }
}

TEST(ReplyTest, TextsAreWrittenAsTheJsonLibraryWritesThem) {
  // Texts that need no escaping are copied as they are; every text must
  // come out as the library's serializer writes it.
  const std::string_view palette[] = {"a",
                                      " ",
                                      "\"",
                                      "\\",
                                      "/",
                                      "\x7F",
                                      "\x01",
                                      "\x1F",
                                      "\n",
                                      "\t",
                                      "\x00",
                                      "\xC3\xA9",
                                      "\xE6\xBC\xA2",
                                      "\xF0\x9F\x98\x80",
                                      "Unknown key: "};
  std::mt19937 random(3);
  std::uniform_int_distribution<size_t> pick(0, std::size(palette) - 1);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int n = i % 12; n > 0; --n) text += palette[pick(random)];
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(serialize(Reply::error(text)),
              "{\"error\":" +
                  boost::json::serialize(boost::json::string_view(text)) + "}");
  }
}

TEST(ReplyTest, WritesOneLineFeedAndNothingForUnwritableReplies) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  reply(out, Reply::success());
  reply(out, Reply::error("\xFF"));
  reply(out, Reply::error("unknown command"));
  std::fclose(out);
  EXPECT_EQ(std::string(text, size),
            "{\"ok\":true}\n{\"error\":\"unknown command\"}\n");
  std::free(text);
}

}  // namespace
}  // namespace inputagent
