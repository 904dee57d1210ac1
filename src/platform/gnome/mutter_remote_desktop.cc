#include "platform/gnome/mutter_remote_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

namespace inputagent {

namespace {

constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kRemoteDesktopPath = "/org/gnome/Mutter/RemoteDesktop";
constexpr const char* kSession = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char* kScreenCast = "org.gnome.Mutter.ScreenCast";
constexpr const char* kScreenCastPath = "/org/gnome/Mutter/ScreenCast";
constexpr const char* kScreenCastSession =
    "org.gnome.Mutter.ScreenCast.Session";
constexpr const char* kStream = "org.gnome.Mutter.ScreenCast.Stream";
constexpr const char* kDisplayConfig = "org.gnome.Mutter.DisplayConfig";
constexpr const char* kDisplayConfigPath = "/org/gnome/Mutter/DisplayConfig";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// The most of one clipboard type that is read, and how long its owner may
// take to send it.
constexpr size_t kMaxClipboardBytes = 64u << 20;
constexpr std::chrono::milliseconds kClipboardReadTime(2000);

// Walks a dictionary a{sv} that `message` is at: `entry` is called with
// each key while the message is at its variant, and reads it (returning
// true) or leaves it to be skipped.
bool readOptions(const SdBus& sd, sd_bus_message* message,
                 const std::function<bool(std::string_view)>& entry) {
  if (sd.enterContainer(message, 'a', "{sv}") < 0) return false;
  while (sd.enterContainer(message, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd.read(message, "s", &key) < 0) return false;
    if (!entry(key) && sd.skip(message, "v") < 0) return false;
    if (sd.exitContainer(message) < 0) return false;
  }
  return sd.exitContainer(message) >= 0;
}

// Reads an array of strings that `message` is at.
std::vector<std::string> readStrings(const SdBus& sd, sd_bus_message* message) {
  std::vector<std::string> strings;
  if (sd.enterContainer(message, 'a', "s") < 0) return strings;
  const char* text = nullptr;
  while (sd.read(message, "s", &text) > 0) strings.emplace_back(text);
  sd.exitContainer(message);
  return strings;
}

// Writes all of `bytes` to `fd`, waiting while it is full, for as long as the
// reader keeps taking them.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      pollfd ready{fd, POLLOUT, 0};
      if (poll(&ready, 1, static_cast<int>(kClipboardReadTime.count())) <= 0) {
        return false;
      }
      continue;
    }
    return false;
  }
  return true;
}

// Reads `fd` to its end, within the clipboard's time and size.
std::optional<std::string> readAll(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kClipboardReadTime;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) return bytes;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<size_t>(got));
    if (bytes.size() > kMaxClipboardBytes) return std::nullopt;
  }
}

}  // namespace

std::unique_ptr<MutterRemoteDesktop> MutterRemoteDesktop::start() {
  return start(DbusConnection::openSession());
}

std::unique_ptr<MutterRemoteDesktop> MutterRemoteDesktop::start(
    std::unique_ptr<DbusConnection> bus) {
  if (!bus) return nullptr;
  std::unique_ptr<MutterRemoteDesktop> desktop(
      new MutterRemoteDesktop(std::move(bus)));
  if (!desktop->begin()) return nullptr;
  return desktop;
}

bool MutterRemoteDesktop::begin() {
  const SdBus& sd = bus_->sd();
  std::optional<DbusMessage> reply = bus_->call(bus_->newCall(
      kRemoteDesktop, kRemoteDesktopPath, kRemoteDesktop, "CreateSession"));
  const char* path = nullptr;
  if (!reply || sd.read(reply->get(), "o", &path) < 0) return false;
  session_ = path;

  // The session id links a screen cast session to this one.
  DbusMessage get =
      bus_->newCall(kRemoteDesktop, session_.c_str(), kProperties, "Get");
  sd.append(get.get(), "ss", kSession, "SessionId");
  reply = bus_->call(get);
  const char* id = nullptr;
  if (!reply || sd.read(reply->get(), "v", "s", &id) < 0) return false;
  DbusMessage create =
      bus_->newCall(kScreenCast, kScreenCastPath, kScreenCast, "CreateSession");
  sd.append(create.get(), "a{sv}", 1, "remote-desktop-session-id", "s", id);
  reply = bus_->call(create);
  if (!reply || sd.read(reply->get(), "o", &path) < 0) return false;
  screenCast_ = path;

  // One stream per logical monitor, named by its first monitor's connector.
  reply = bus_->call(bus_->newCall(kDisplayConfig, kDisplayConfigPath,
                                   kDisplayConfig, "GetCurrentState"));
  if (!reply) return false;
  sd_bus_message* state = reply->get();
  std::vector<std::string> connectors;
  if (sd.skip(state, "ua((ssss)a(siiddada{sv})a{sv})") < 0 ||
      sd.enterContainer(state, 'a', "(iiduba(ssss)a{sv})") < 0) {
    return false;
  }
  while (sd.enterContainer(state, 'r', "iiduba(ssss)a{sv}") > 0) {
    int32_t x = 0, y = 0;
    double scale = 1;
    uint32_t transform = 0;
    int primary = 0;
    if (sd.read(state, "iidub", &x, &y, &scale, &transform, &primary) < 0 ||
        sd.enterContainer(state, 'a', "(ssss)") < 0) {
      return false;
    }
    const char *connector = nullptr, *vendor = nullptr, *product = nullptr,
               *serial = nullptr;
    if (sd.read(state, "(ssss)", &connector, &vendor, &product, &serial) > 0) {
      connectors.emplace_back(connector);
    }
    if (sd.exitContainer(state) < 0 || sd.skip(state, "a{sv}") < 0 ||
        sd.exitContainer(state) < 0) {
      return false;
    }
  }
  for (const std::string& connector : connectors) {
    DbusMessage record = bus_->newCall(kScreenCast, screenCast_.c_str(),
                                       kScreenCastSession, "RecordMonitor");
    sd.append(record.get(), "sa{sv}", connector.c_str(), 0);
    reply = bus_->call(record);
    if (!reply || sd.read(reply->get(), "o", &path) < 0) return false;
    streams_.push_back({path, {}});
  }
  if (streams_.empty()) return false;

  bus_->onSignal(kRemoteDesktop, session_.c_str(), kSession, "Closed",
                 [this](sd_bus_message*) { closed_ = true; });
  bus_->onSignal(kRemoteDesktop, session_.c_str(), kSession,
                 "SelectionOwnerChanged",
                 [this](sd_bus_message* message) { ownerChanged(message); });
  bus_->onSignal(kRemoteDesktop, session_.c_str(), kSession,
                 "SelectionTransfer",
                 [this](sd_bus_message* message) { transfer(message); });
  // The bus goes away with mutter: nothing more can reach the desktop.
  bus_->onSignal(
      "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameOwnerChanged", [this](sd_bus_message* message) {
        const char *name = nullptr, *before = nullptr, *after = nullptr;
        if (bus_->sd().read(message, "sss", &name, &before, &after) >= 0 &&
            std::string_view(name) == kRemoteDesktop && *after == '\0') {
          closed_ = true;
        }
      });
  if (!bus_->call(
          bus_->newCall(kRemoteDesktop, session_.c_str(), kSession, "Start"))) {
    return false;
  }

  // Each stream's place and size in the layout, known once it started.
  for (ScreenStream& stream : streams_) {
    DbusMessage parameters =
        bus_->newCall(kScreenCast, stream.path.c_str(), kProperties, "Get");
    sd.append(parameters.get(), "ss", kStream, "Parameters");
    reply = bus_->call(parameters);
    if (!reply || sd.enterContainer(reply->get(), 'v', "a{sv}") < 0) {
      return false;
    }
    LayoutBox& box = stream.box;
    readOptions(sd, reply->get(), [&](std::string_view key) {
      if (key == "position") {
        return sd.read(reply->get(), "v", "(ii)", &box.x, &box.y) >= 0;
      }
      if (key == "size") {
        return sd.read(reply->get(), "v", "(ii)", &box.width, &box.height) >= 0;
      }
      return false;
    });
    if (box.width <= 0 || box.height <= 0) return false;
  }

  // Mutter 50 and later take a keymap of the client's own, and have the
  // property that tells which kinds; mutter 50 itself leaves it empty (it
  // never fills it in), though it takes xkb text version 1.  An older mutter
  // has no such property.  A session that lists its kinds takes ours when
  // they include xkb (0) and its formats text version 1 (1).
  DbusMessage capabilities =
      bus_->newCall(kRemoteDesktop, session_.c_str(), kProperties, "Get");
  sd.append(capabilities.get(), "ss", kSession, "KeymapCapabilities");
  reply = bus_->call(capabilities);
  if (reply && sd.enterContainer(reply->get(), 'v', "a{sv}") >= 0) {
    bool xkb = true, textV1 = true;
    const auto lists = [&](uint32_t wanted, bool& found) {
      if (sd.enterContainer(reply->get(), 'v', "au") < 0 ||
          sd.enterContainer(reply->get(), 'a', "u") < 0) {
        return false;
      }
      found = false;
      uint32_t value = 0;
      while (sd.read(reply->get(), "u", &value) > 0) found |= value == wanted;
      sd.exitContainer(reply->get());
      sd.exitContainer(reply->get());
      return true;
    };
    const bool read = readOptions(sd, reply->get(), [&](std::string_view key) {
      if (key == "supported-keymap-types") return lists(0, xkb);
      if (key == "supported-xkb-keymap-formats") return lists(1, textV1);
      return false;
    });
    takesKeymaps_ = read && xkb && textV1;
  }

  enableClipboard();
  bus_->process();
  return usable();
}

MutterRemoteDesktop::~MutterRemoteDesktop() {
  if (keymapSet_) resetKeymap();
  if (usable()) {
    bus_->call(
        bus_->newCall(kRemoteDesktop, session_.c_str(), kSession, "Stop"));
  }
}

bool MutterRemoteDesktop::usable() {
  if (!closed_ && !bus_->usable()) closed_ = true;
  return !closed_;
}

bool MutterRemoteDesktop::enableClipboard() {
  DbusMessage enable = bus_->newCall(kRemoteDesktop, session_.c_str(), kSession,
                                     "EnableClipboard");
  bus_->sd().append(enable.get(), "a{sv}", 0);
  return bus_->call(enable).has_value();
}

template <typename... Arguments>
bool MutterRemoteDesktop::notify(const char* member, const char* types,
                                 Arguments... arguments) {
  if (!usable()) return false;
  DbusMessage call =
      bus_->newCall(kRemoteDesktop, session_.c_str(), kSession, member);
  if (!call || bus_->sd().append(call.get(), types, arguments...) < 0) {
    return false;
  }
  std::string error;
  if (bus_->call(call, &error)) return true;
  // Mutter refuses an event it finds wrong with a plain failure (a release
  // of a key that is not down); any other error means that the session or
  // mutter is gone.
  if (error != "org.freedesktop.DBus.Error.Failed") closed_ = true;
  return false;
}

void MutterRemoteDesktop::keycode(uint32_t code, KeyDirection direction) {
  notify("NotifyKeyboardKeycode", "ub", code,
         static_cast<int>(direction == KeyDirection::kDown));
}

void MutterRemoteDesktop::keysym(uint32_t keysym, KeyDirection direction) {
  notify("NotifyKeyboardKeysym", "ub", keysym,
         static_cast<int>(direction == KeyDirection::kDown));
}

void MutterRemoteDesktop::button(uint32_t code, KeyDirection direction) {
  notify("NotifyPointerButton", "ib", static_cast<int32_t>(code),
         static_cast<int>(direction == KeyDirection::kDown));
}

void MutterRemoteDesktop::scroll(Axis axis, int32_t steps) {
  notify("NotifyPointerAxisDiscrete", "ui", static_cast<uint32_t>(axis), steps);
}

void MutterRemoteDesktop::moveTo(const ScreenStream& stream, double x,
                                 double y) {
  notify("NotifyPointerMotionAbsolute", "sdd", stream.path.c_str(), x, y);
}

void MutterRemoteDesktop::nudge() {
  notify("NotifyPointerMotionRelative", "dd", 0.0, 0.0);
}

void MutterRemoteDesktop::ownerChanged(sd_bus_message* message) {
  const SdBus& sd = bus_->sd();
  std::vector<std::string> types;
  bool own = false;
  readOptions(sd, message, [&](std::string_view key) {
    if (key == "mime-types") {
      // Mutter 43 sends the list in a structure of its own, "(as)".
      if (sd.enterContainer(message, 'v', "(as)") >= 0) {
        if (sd.enterContainer(message, 'r', "as") < 0) return false;
        types = readStrings(sd, message);
        sd.exitContainer(message);
      } else if (sd.enterContainer(message, 'v', "as") >= 0) {
        types = readStrings(sd, message);
      } else {
        return false;
      }
      sd.exitContainer(message);
      return true;
    }
    if (key == "session-is-owner") {
      int is = 0;
      if (sd.read(message, "v", "b", &is) < 0) return false;
      own = is != 0;
      return true;
    }
    return false;
  });
  ownsClipboard_ = own;
  ownerTypes_ = own ? std::vector<std::string>{} : types;
}

void MutterRemoteDesktop::transfer(sd_bus_message* message) {
  const SdBus& sd = bus_->sd();
  const char* type = nullptr;
  uint32_t serial = 0;
  if (sd.read(message, "su", &type, &serial) < 0) return;
  bool done = false;
  auto found =
      std::find_if(offered_.begin(), offered_.end(),
                   [&](const auto& offered) { return offered.first == type; });
  if (found != offered_.end()) {
    DbusMessage write = bus_->newCall(kRemoteDesktop, session_.c_str(),
                                      kSession, "SelectionWrite");
    sd.append(write.get(), "u", serial);
    std::optional<DbusMessage> reply = bus_->call(write);
    int fd = -1;
    if (reply && sd.read(reply->get(), "h", &fd) >= 0) {
      // The descriptor belongs to the reply.
      const int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
      if (own >= 0) {
        done = writeAll(own, found->second);
        close(own);
      }
    }
  }
  DbusMessage finished = bus_->newCall(kRemoteDesktop, session_.c_str(),
                                       kSession, "SelectionWriteDone");
  sd.append(finished.get(), "ub", serial, static_cast<int>(done));
  bus_->call(finished);
  ++transfers_;
}

ClipboardContents MutterRemoteDesktop::clipboard() {
  // Every notice of a new owner that mutter sent before this answer is
  // read: a copy made just before the command counts.
  sync();
  if (ownsClipboard_) return offered_;
  ClipboardContents contents;
  for (const std::string& type : ownerTypes_) {
    if (std::optional<std::string> bytes = readClipboard(type)) {
      contents.emplace_back(type, std::move(*bytes));
    }
  }
  return contents;
}

std::optional<std::string> MutterRemoteDesktop::activeApplication() {
  if (!usable()) return std::nullopt;
  if (!accessibility_) accessibility_ = std::make_unique<Accessibility>(*bus_);
  return accessibility_->activeApplication();
}

std::optional<AccessibleFocus> MutterRemoteDesktop::focus(
    std::chrono::steady_clock::time_point deadline) {
  if (!usable()) return std::nullopt;
  if (!accessibility_) accessibility_ = std::make_unique<Accessibility>(*bus_);
  return accessibility_->focus(deadline);
}

bool MutterRemoteDesktop::locked() {
  // gnome-shell's screen shield; a bare mutter has none.
  std::optional<DbusMessage> reply = bus_->call(
      bus_->newCall("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver",
                    "org.gnome.ScreenSaver", "GetActive"),
      nullptr, std::chrono::milliseconds(1000));
  int active = 0;
  return reply && bus_->sd().read(reply->get(), "b", &active) >= 0 &&
         active != 0;
}

std::optional<std::string> MutterRemoteDesktop::readClipboard(
    const std::string& type) {
  if (!usable()) return std::nullopt;
  DbusMessage read = bus_->newCall(kRemoteDesktop, session_.c_str(), kSession,
                                   "SelectionRead");
  bus_->sd().append(read.get(), "s", type.c_str());
  std::optional<DbusMessage> reply = bus_->call(read);
  int fd = -1;
  if (!reply || bus_->sd().read(reply->get(), "h", &fd) < 0) {
    return std::nullopt;
  }
  return readAll(fd);
}

void MutterRemoteDesktop::ownClipboard(ClipboardContents contents) {
  if (!usable()) return;
  if (contents.empty()) return;
  offered_ = std::move(contents);
  std::vector<std::string> types;
  for (const auto& [type, bytes] : offered_) types.push_back(type);
  const SdBus& sd = bus_->sd();
  DbusMessage set =
      bus_->newCall(kRemoteDesktop, session_.c_str(), kSession, "SetSelection");
  sd.openContainer(set.get(), 'a', "{sv}");
  sd.openContainer(set.get(), 'e', "sv");
  sd.append(set.get(), "s", "mime-types");
  sd.openContainer(set.get(), 'v', "as");
  sd.openContainer(set.get(), 'a', "s");
  for (const std::string& type : types) {
    sd.append(set.get(), "s", type.c_str());
  }
  sd.closeContainer(set.get());
  sd.closeContainer(set.get());
  sd.closeContainer(set.get());
  sd.closeContainer(set.get());
  bus_->call(set);
  ownerTypes_.clear();
  ownsClipboard_ = true;
}

void MutterRemoteDesktop::serveClipboard(ClipboardContents contents) {
  offered_ = std::move(contents);
}

bool MutterRemoteDesktop::setKeymap(const std::string& text) {
  if (!usable() || !takesKeymaps_) return false;
  // Mutter seals the file (no writing, growing or shrinking) before it reads
  // it, and fails when it cannot: a memfd made without MFD_ALLOW_SEALING is
  // sealed against further seals.  Sealed here already, mutter's own seals
  // add nothing.
  const int fd =
      memfd_create("inputagent-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return false;
  // The size of the text counts its terminating NUL: mutter reads the file
  // as one C string.
  bool ready =
      writeAll(fd, std::string_view(text.c_str(), text.size() + 1)) &&
      fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_WRITE) == 0 &&
      lseek(fd, 0, SEEK_SET) == 0;
  const SdBus& sd = bus_->sd();
  DbusMessage set =
      bus_->newCall(kRemoteDesktop, session_.c_str(), kSession, "SetKeymap");
  // keymap-type 0 is xkb, xkb-keymap-format 1 its text format version 1.
  // The keymap is not locked: were the agent to end without giving the seat
  // its keymap back, the user could still choose an input source.
  ready = ready && set &&
          sd.append(set.get(), "a{sv}", 3, "keymap-type", "u", 0u,
                    "xkb-keymap-format", "u", 1u, "xkb-keymap", "h", fd) >= 0;
  // Mutter answers once the seat has the keymap.
  const bool done = ready && bus_->call(set).has_value();
  close(fd);
  if (done) keymapSet_ = true;
  return done;
}

bool MutterRemoteDesktop::resetKeymap() {
  if (!usable() || !takesKeymaps_) return false;
  // SetKeymap without a keymap type: the keymap that gnome-shell's input
  // sources give, at the layout they are on.
  DbusMessage reset =
      bus_->newCall(kRemoteDesktop, session_.c_str(), kSession, "SetKeymap");
  if (!reset || bus_->sd().append(reset.get(), "a{sv}", 0) < 0) return false;
  if (!bus_->call(reset)) return false;
  keymapSet_ = false;
  return true;
}

void MutterRemoteDesktop::sync() {
  // Mutter handles a session's calls in order: the answer to this one comes
  // after every earlier call is handled.
  DbusMessage ping = bus_->newCall(kRemoteDesktop, kRemoteDesktopPath,
                                   "org.freedesktop.DBus.Peer", "Ping");
  if (!bus_->call(ping)) closed_ = true;
  bus_->process();
}

void MutterRemoteDesktop::waitUntil(
    std::chrono::steady_clock::time_point deadline) {
  if (!bus_->waitUntil(deadline)) closed_ = true;
}

int MutterRemoteDesktop::eventDescriptor() {
  return usable() ? bus_->descriptor() : -1;
}

void MutterRemoteDesktop::handleEvents() { bus_->process(); }

}  // namespace inputagent
