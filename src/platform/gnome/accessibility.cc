#include "platform/gnome/accessibility.h"

#include <algorithm>
#include <vector>

namespace inputagent {

namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";

// How long one call may wait for its answer.
constexpr std::chrono::milliseconds kCallTime(1000);
// How long the search for the application in front may take in all.
constexpr std::chrono::milliseconds kFrontTime(2000);

// ATSPI_STATE_ACTIVE: the frame that has the keyboard focus's window.
constexpr uint32_t kActive = 1u << 1;
// ATSPI_STATE_FOCUSED: the object inside a frame that has the focus.
constexpr uint32_t kFocused = 1u << 12;
// ATSPI_STATE_SHOWING: an object drawn on screen; only those can hold the
// focus (a closed menu's items are not).
constexpr uint32_t kShowing = 1u << 25;

// How many objects of a frame the search for the focus looks at, at most:
// far more than a window shows, fewer than a huge table holds.
constexpr size_t kMostObjects = 2000;

using Clock = std::chrono::steady_clock;
using Object = std::pair<std::string, std::string>;

// The answer to `call`, waited for until `deadline` at most.
std::optional<DbusMessage> ask(DbusConnection& bus, const DbusMessage& call,
                               Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  if (left.count() <= 0) return std::nullopt;
  return bus.call(call, nullptr, std::min(left, kCallTime));
}

DbusMessage callOn(DbusConnection& bus, const Object& object,
                   const char* member) {
  return bus.newCall(object.first.c_str(), object.second.c_str(), kAccessible,
                     member);
}

// The children of the accessible `object`; nothing when it did not answer.
std::optional<std::vector<Object>> children(DbusConnection& bus,
                                            const Object& object,
                                            Clock::time_point deadline) {
  std::optional<DbusMessage> reply =
      ask(bus, callOn(bus, object, "GetChildren"), deadline);
  if (!reply) return std::nullopt;
  std::vector<Object> found;
  const SdBus& sd = bus.sd();
  if (sd.enterContainer(reply->get(), 'a', "(so)") < 0) return found;
  const char* name = nullptr;
  const char* path = nullptr;
  while (sd.read(reply->get(), "(so)", &name, &path) > 0) {
    found.emplace_back(name, path);
  }
  return found;
}

// The first word of the object's states (the ATSPI_STATE_ bits below 32).
std::optional<uint32_t> states(DbusConnection& bus, const Object& object,
                               Clock::time_point deadline) {
  std::optional<DbusMessage> reply =
      ask(bus, callOn(bus, object, "GetState"), deadline);
  if (!reply) return std::nullopt;
  const SdBus& sd = bus.sd();
  uint32_t low = 0;
  if (sd.enterContainer(reply->get(), 'a', "u") < 0 ||
      sd.read(reply->get(), "u", &low) <= 0) {
    return 0u;
  }
  return low;
}

std::optional<uint32_t> role(DbusConnection& bus, const Object& object,
                             Clock::time_point deadline) {
  std::optional<DbusMessage> reply =
      ask(bus, callOn(bus, object, "GetRole"), deadline);
  uint32_t value = 0;
  if (!reply || bus.sd().read(reply->get(), "u", &value) < 0) {
    return std::nullopt;
  }
  return value;
}

// The role of the object under `frame` that has the focus: a toolkit keeps
// one focused object per window, even while the window is not active.
std::optional<uint32_t> focusedRole(DbusConnection& bus, const Object& frame,
                                    Clock::time_point deadline) {
  std::vector<Object> showing = {frame};
  size_t seen = 0;
  while (!showing.empty()) {
    const Object object = std::move(showing.back());
    showing.pop_back();
    std::optional<std::vector<Object>> inside = children(bus, object, deadline);
    if (!inside) return std::nullopt;
    for (const Object& child : *inside) {
      if (++seen > kMostObjects) return std::nullopt;
      const std::optional<uint32_t> state = states(bus, child, deadline);
      if (!state) return std::nullopt;
      if ((*state & kFocused) != 0) return role(bus, child, deadline);
      if ((*state & kShowing) != 0) showing.push_back(child);
    }
  }
  return std::nullopt;
}

}  // namespace

bool Accessibility::connect(Clock::time_point deadline) {
  if (bus_ && bus_->usable()) return true;
  bus_.reset();
  std::optional<DbusMessage> reply =
      ask(session_,
          session_.newCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                           "GetAddress"),
          deadline);
  const char* address = nullptr;
  if (!reply || session_.sd().read(reply->get(), "s", &address) < 0) {
    return false;
  }
  bus_ = DbusConnection::openAddress(address);
  return bus_ != nullptr;
}

std::optional<std::pair<Object, Object>> Accessibility::activeFrame(
    Clock::time_point deadline) {
  if (!connect(deadline)) return std::nullopt;
  DbusConnection& bus = *bus_;
  std::optional<std::vector<Object>> applications = children(
      bus, {"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"},
      deadline);
  if (!applications) return std::nullopt;
  for (const Object& application : *applications) {
    // An application that does not answer in time is passed over.
    for (const Object& frame :
         children(bus, application, deadline).value_or(std::vector<Object>{})) {
      if ((states(bus, frame, deadline).value_or(0) & kActive) != 0) {
        return std::make_pair(application, frame);
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> Accessibility::name(const Object& object,
                                               Clock::time_point deadline) {
  DbusConnection& bus = *bus_;
  DbusMessage get = bus.newCall(object.first.c_str(), object.second.c_str(),
                                "org.freedesktop.DBus.Properties", "Get");
  bus.sd().append(get.get(), "ss", kAccessible, "Name");
  std::optional<DbusMessage> reply = ask(bus, get, deadline);
  const char* text = nullptr;
  if (!reply || bus.sd().read(reply->get(), "v", "s", &text) < 0) {
    return std::nullopt;
  }
  return std::string(text);
}

std::optional<std::string> Accessibility::activeApplication() {
  const Clock::time_point deadline = Clock::now() + kFrontTime;
  std::optional<std::pair<Object, Object>> front = activeFrame(deadline);
  if (!front) return std::nullopt;
  return name(front->first, deadline);
}

std::optional<AccessibleFocus> Accessibility::focus(
    Clock::time_point deadline) {
  std::optional<std::pair<Object, Object>> front = activeFrame(deadline);
  if (!front) return std::nullopt;
  std::optional<std::string> application = name(front->first, deadline);
  if (!application) return std::nullopt;
  return AccessibleFocus{*application,
                         focusedRole(*bus_, front->second, deadline)};
}

}  // namespace inputagent
