#include "input/combination.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <memory>

namespace inputagent {

namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Made on first use and kept: opening ICU's break rules costs far more than
// using them.  The agent has one thread.
icu::BreakIterator* characterBreaks() {
  static std::unique_ptr<icu::BreakIterator> breaks = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(),
                                                    status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  return breaks.get();
}

}  // namespace

std::string lowerCase(std::string_view text) {
  icu::UnicodeString unicode = fromUtf8(text);
  unicode.toLower(icu::Locale::getRoot());
  return toUtf8(unicode);
}

std::vector<std::string> splitAtPlus(std::string_view text) {
  icu::UnicodeString unicode = fromUtf8(text);
  icu::BreakIterator* breaks = characterBreaks();
  if (breaks != nullptr) breaks->setText(unicode);
  // Without break rules every code unit stands alone, and every "+" divides.
  auto nextBoundary = [&](int32_t at) {
    return breaks != nullptr ? breaks->following(at) : at + 1;
  };

  std::vector<std::string> pieces;
  icu::UnicodeString piece;
  auto endPiece = [&] {
    if (!piece.isEmpty()) pieces.push_back(toUtf8(piece));
    piece.remove();
  };
  for (int32_t start = 0; start < unicode.length();) {
    int32_t end = nextBoundary(start);
    if (end - start == 1 && unicode.charAt(start) == u'+') {
      endPiece();
    } else {
      piece.append(unicode, start, end - start);
    }
    start = end;
  }
  endPiece();
  return pieces;
}

std::string canonicalForm(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  icu::UnicodeString normal = nfc->normalize(fromUtf8(text), status);
  if (U_FAILURE(status)) return std::string(text);
  return toUtf8(normal);
}

}  // namespace inputagent
