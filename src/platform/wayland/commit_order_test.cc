#include "platform/wayland/commit_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace inputagent {

namespace {

// What happens on one line of a case: keys typed ("k"), a commit ("c"), a
// report of the text before the field's cursor ("r"), or a key that types
// nothing ("f"); then whether a commit may go.
struct Step {
  char what;
  std::u32string keys;
  std::string report;
  bool taken;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

void play(const Case& c) {
  CommitOrder order;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    switch (step.what) {
      case 'k':
        for (char32_t key : step.keys) order.keyed(key);
        break;
      case 'c':
        order.committed(step.keys);
        break;
      case 'r':
        order.reported(step.report);
        break;
      case 'f':
        order.forget();
        break;
    }
    EXPECT_EQ(order.taken(), step.taken) << c.name << ", step " << i;
  }
}

TEST(CommitOrderTest, ACommitWaitsUntilTheFieldShowsTheKeysBeforeIt) {
  const Case cases[] = {
      {"keys shown one by one",
       {{'r', U"", "x", true},
        {'k', U"ab", "", false},
        {'r', U"", "xa", false},
        {'r', U"", "xab", true}}},
      {"a commit and the keys after it",
       {{'c', U"\U0001F389", "", true},
        {'k', U"2", "", false},
        // The commit's own report is not the key's.
        {'r', U"", "1\U0001F389", false},
        {'r', U"",
         "1\U0001F389"
         "2",
         true}}},
      {"repeated characters need all of them",
       {{'c', U"\U0001F680", "", true},
        {'k', U"aaaa", "", false},
        {'r', U"",
         "\U0001F680"
         "aa",
         false},
        {'r', U"",
         "\U0001F680"
         "aaaa",
         true}}},
      {"a line after a line break starts the report (GTK)",
       {{'k', U"ab\ncd", "", false},
        {'r', U"", "xcd", false},
        {'r', U"", "cd", true}}},
      {"a line after a line break follows one in the report (Chromium)",
       {{'k', U"ab\ncd", "", false}, {'r', U"", "ab\ncd", true}}},
      {"consecutive commits go at once",
       {{'c', U"\U0001F389", "", true}, {'c', U"\U0001F600", "", true}}},
      {"a key that types nothing leaves the field's text unknown",
       {{'k', U"ab", "", false},
        {'f', U"", "", true},
        {'k', U"c", "", true},
        {'c', U"\U0001F389", "", true},
        {'k', U"d", "", false}}},
  };
  for (const Case& c : cases) play(c);
}

TEST(CommitOrderTest, LineBreaksBeforeACommitCountAsTheReportsAfterThem) {
  const Case cases[] = {
      {"GTK repeats the line before for an empty line",
       {{'k', U"3\n", "", false},
        {'r', U"", "2", false},
        {'r', U"", "23", false},
        {'r', U"", "23", true}}},
      {"a report of the text before is no report of the line break",
       {{'k', U"3", "", false},
        {'r', U"", "23", true},
        {'k', U"\n\n", "", false},
        {'r', U"", "23", false},
        {'r', U"", "23", true}}},
      {"a field that shows the empty line is taken at once",
       {{'k', U"3\n", "", false}, {'r', U"", "23\n", true}}},
      {"line breaks alone after a commit",
       {{'c', U"\U0001F389", "", true},
        {'k', U"\n", "", false},
        {'r', U"", "\U0001F389", false},
        {'r', U"", "\U0001F389", true}}},
  };
  for (const Case& c : cases) play(c);
}

}  // namespace

}  // namespace inputagent
