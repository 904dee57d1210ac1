#include "platform/described_events.h"

namespace inputagent {

namespace {

bool isLead(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isTrail(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

EventRef DescribingPlatform::createMouseEvent(EventSource*, CGEventType type,
                                              CGPoint location,
                                              CGMouseButton button) {
  if (!accepts(DescribedEvent::Kind::kMouse)) return nullptr;
  auto event = std::make_unique<DescribedEvent>();
  event->kind = DescribedEvent::Kind::kMouse;
  event->type = type;
  event->location = location;
  event->button = button;
  return event;
}

EventRef DescribingPlatform::createKeyboardEvent(EventSource*, CGKeyCode code,
                                                 KeyDirection direction) {
  if (!accepts(DescribedEvent::Kind::kKey)) return nullptr;
  auto event = std::make_unique<DescribedEvent>();
  event->kind = DescribedEvent::Kind::kKey;
  event->code = code;
  event->direction = direction;
  return event;
}

EventRef DescribingPlatform::createScrollWheelEvent(EventSource*,
                                                    int32_t wheel1,
                                                    int32_t wheel2) {
  if (!accepts(DescribedEvent::Kind::kScroll)) return nullptr;
  auto event = std::make_unique<DescribedEvent>();
  event->kind = DescribedEvent::Kind::kScroll;
  event->wheel1 = wheel1;
  event->wheel2 = wheel2;
  return event;
}

void DescribingPlatform::setClickState(Event&, int64_t) {}

void DescribingPlatform::setFlags(Event& event, CGEventFlags flags) {
  static_cast<DescribedEvent&>(event).flags = flags;
}

void DescribingPlatform::setUnicodeString(Event& event,
                                          std::u16string_view units) {
  static_cast<DescribedEvent&>(event).text.emplace(units);
}

void DescribingPlatform::post(Event& generic) {
  const auto& event = static_cast<const DescribedEvent&>(generic);
  if (!accepts(event.kind)) return;
  if (event.flags) holdModifiers(*event.flags);
  switch (event.kind) {
    case DescribedEvent::Kind::kMouse:
      postMouse(event);
      break;
    case DescribedEvent::Kind::kScroll:
      postScroll(event);
      break;
    case DescribedEvent::Kind::kKey:
      if (event.text) {
        typeText(event);
      } else {
        postKey(event);
      }
      break;
  }
  posted();
}

std::u32string SurrogateJoiner::join(std::u16string_view units) {
  std::u32string characters;
  characters.reserve(units.size() + 1);
  char16_t lead = lead_;
  lead_ = 0;
  for (const char16_t unit : units) {
    if (lead != 0) {
      if (isTrail(unit)) {
        characters.push_back(0x10000 + ((char32_t{lead} - 0xD800) << 10) +
                             (char32_t{unit} - 0xDC00));
        lead = 0;
        continue;
      }
      characters.push_back(lead);
      lead = 0;
    }
    if (isLead(unit)) {
      lead = unit;
    } else {
      characters.push_back(unit);
    }
  }
  lead_ = lead;
  return characters;
}

}  // namespace inputagent
