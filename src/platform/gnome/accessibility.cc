#include "platform/gnome/accessibility.h"

#include <utility>
#include <vector>

namespace inputagent {

namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr std::chrono::milliseconds kCallTime(1000);

// ATSPI_STATE_ACTIVE: the frame that has the keyboard focus's window.
constexpr uint32_t kActive = 1u << 1;

using Object = std::pair<std::string, std::string>;

// The children of the accessible object at `path` of `name`.
std::vector<Object> children(DbusConnection& bus, const Object& object) {
  std::vector<Object> found;
  std::optional<DbusMessage> reply =
      bus.call(bus.newCall(object.first.c_str(), object.second.c_str(),
                           kAccessible, "GetChildren"),
               nullptr, kCallTime);
  if (!reply) return found;
  const SdBus& sd = bus.sd();
  if (sd.enterContainer(reply->get(), 'a', "(so)") < 0) return found;
  const char* name = nullptr;
  const char* path = nullptr;
  while (sd.read(reply->get(), "(so)", &name, &path) > 0) {
    found.emplace_back(name, path);
  }
  return found;
}

bool active(DbusConnection& bus, const Object& object) {
  std::optional<DbusMessage> reply =
      bus.call(bus.newCall(object.first.c_str(), object.second.c_str(),
                           kAccessible, "GetState"),
               nullptr, kCallTime);
  if (!reply) return false;
  const SdBus& sd = bus.sd();
  uint32_t low = 0;
  if (sd.enterContainer(reply->get(), 'a', "u") < 0 ||
      sd.read(reply->get(), "u", &low) <= 0) {
    return false;
  }
  return (low & kActive) != 0;
}

}  // namespace

bool Accessibility::connect() {
  if (bus_ && bus_->usable()) return true;
  bus_.reset();
  std::optional<DbusMessage> reply =
      session_.call(session_.newCall("org.a11y.Bus", "/org/a11y/bus",
                                     "org.a11y.Bus", "GetAddress"),
                    nullptr, kCallTime);
  const char* address = nullptr;
  if (!reply || session_.sd().read(reply->get(), "s", &address) < 0) {
    return false;
  }
  bus_ = DbusConnection::openAddress(address);
  return bus_ != nullptr;
}

std::optional<std::string> Accessibility::activeApplication() {
  if (!connect()) return std::nullopt;
  DbusConnection& bus = *bus_;
  for (const Object& application : children(
           bus,
           {"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"})) {
    for (const Object& frame : children(bus, application)) {
      if (!active(bus, frame)) continue;
      DbusMessage get =
          bus.newCall(application.first.c_str(), application.second.c_str(),
                      "org.freedesktop.DBus.Properties", "Get");
      bus.sd().append(get.get(), "ss", kAccessible, "Name");
      std::optional<DbusMessage> reply = bus.call(get, nullptr, kCallTime);
      const char* name = nullptr;
      if (!reply || bus.sd().read(reply->get(), "v", "s", &name) < 0) {
        return std::nullopt;
      }
      return std::string(name);
    }
  }
  return std::nullopt;
}

}  // namespace inputagent
