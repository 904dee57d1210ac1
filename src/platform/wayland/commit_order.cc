#include "platform/wayland/commit_order.h"

#include "channel/utf8.h"

namespace inputagent {

namespace {

// Characters and reports kept: enough to find the field's report of the
// text before a few line breaks.
constexpr size_t kShownKept = 256;
constexpr size_t kReportsKept = 64;

// Whether `before`, the text before a field's cursor, ends with `typed`.  A
// field reports the cursor's line only (GTK), or lines around the cursor
// (Chromium): either way the last line of `typed`, when `typed` holds a line
// break, starts after a line break of `before` or at its start.
bool shows(std::string_view before, std::u32string_view typed) {
  const size_t lineBreak = typed.find_last_of(U'\n');
  if (lineBreak == std::u32string_view::npos) {
    return before.ends_with(utf8(typed));
  }
  const std::string line = utf8(typed.substr(lineBreak + 1));
  if (!before.ends_with(line)) return false;
  return before.size() == line.size() ||
         before[before.size() - line.size() - 1] == '\n';
}

}  // namespace

void CommitOrder::keyed(char32_t c) {
  shown_.push_back(c);
  if (shown_.size() > kShownKept) shown_.erase(0, shown_.size() - kShownKept);
  keyedSinceCommit_ = true;
  if (c != U'\n') reportsAtCharacter_ = reports_;
}

void CommitOrder::committed(std::u32string_view text) {
  shown_ = text.substr(text.size() > kShownKept ? text.size() - kShownKept : 0);
  keyedSinceCommit_ = false;
  known_ = true;
  reportsAtCharacter_ = reports_;
}

void CommitOrder::forget() {
  shown_.clear();
  known_ = false;
}

void CommitOrder::reported(std::string_view beforeCursor) {
  ++reports_;
  recent_.emplace_back(reports_, beforeCursor);
  if (recent_.size() > kReportsKept) recent_.pop_front();
}

bool CommitOrder::taken() const {
  if (!keyedSinceCommit_ || !known_) return true;
  if (!recent_.empty() && shows(recent_.back().second, shown_)) return true;
  // After a line break the cursor is on an empty line, and GTK reports the
  // line before again: line breaks that end what the field should show are
  // taken once it has shown the text before them and then made one report
  // for each.
  const size_t text = shown_.find_last_not_of(U'\n');
  if (text == std::u32string::npos) return true;
  const size_t breaks = shown_.size() - text - 1;
  if (breaks == 0) return false;
  const std::u32string_view before =
      std::u32string_view(shown_).substr(0, text + 1);
  for (const auto& [number, report] : recent_) {
    if (number > reportsAtCharacter_ && shows(report, before)) {
      return reports_ >= number + breaks;
    }
  }
  return false;
}

}  // namespace inputagent
