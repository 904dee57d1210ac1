// Keeps an input method's commits in order with the keys sent before them.
// A toolkit may queue the keys it reads and handle them later, yet apply a
// commit as soon as it reads it (GTK does): a commit sent right after keys
// then lands ahead of them.  The focused field's reports of its text tell
// when it has handled the keys.

#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

namespace inputagent {

class CommitOrder {
 public:
  /// A character sent as a key (a line break as '\n').
  void keyed(char32_t c);
  /// Text committed through the input method.
  void committed(std::u32string_view text);
  /// A key sent that is no character: what the field shows next is unknown.
  void forget();
  /// The focused field's report of the text before its cursor.
  void reported(std::string_view beforeCursor);

  /// How many reports the field made.
  uint64_t reports() const { return reports_; }

  /// Whether the field's reports show every key sent since the last commit,
  /// so that a commit now lands after them.  True when no key was sent
  /// since, or when what the field should show is unknown.
  bool taken() const;

 private:
  // The last commit and the characters keyed since, as far back as kept.
  std::u32string shown_;
  bool keyedSinceCommit_ = false;
  bool known_ = true;
  uint64_t reports_ = 0;
  // The number of reports when the last character other than a line break
  // was sent.
  uint64_t reportsAtCharacter_ = 0;
  // The latest reports, numbered.
  std::deque<std::pair<uint64_t, std::string>> recent_;
};

}  // namespace inputagent
