// A connection of the agent to a D-Bus bus through sd-bus, loaded at run
// time: method calls with a bounded wait, signals handed to handlers, and a
// descriptor to watch between commands.

#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dbus/dbus_library.h"

namespace inputagent {

/// One message, released with its owner.
class DbusMessage {
 public:
  DbusMessage(const SdBus& sd, sd_bus_message* message)
      : sd_(&sd), message_(message) {}
  ~DbusMessage();
  DbusMessage(DbusMessage&& other) noexcept;
  DbusMessage& operator=(DbusMessage&& other) noexcept;
  DbusMessage(const DbusMessage&) = delete;

  sd_bus_message* get() const { return message_; }
  explicit operator bool() const { return message_ != nullptr; }

 private:
  const SdBus* sd_;
  sd_bus_message* message_;
};

class DbusConnection {
 public:
  /// Connects to the session bus of this user; null without sd-bus or
  /// without a bus.
  static std::unique_ptr<DbusConnection> openSession();
  /// Connects to the bus at `address` (as a bus client: it says Hello);
  /// null when that fails.
  static std::unique_ptr<DbusConnection> openAddress(
      const std::string& address);
  ~DbusConnection();
  DbusConnection(const DbusConnection&) = delete;
  DbusConnection& operator=(const DbusConnection&) = delete;

  /// The functions of sd-bus, for building and reading messages.
  const SdBus& sd() const { return sd_; }

  /// Whether the connection is still open.
  bool usable();

  /// A method call to build on; an empty message when it cannot be made.
  DbusMessage newCall(const char* destination, const char* path,
                      const char* interface, const char* member);

  /// Sends `call` and waits for its reply, `timeout` at most; nothing when
  /// the call failed, with the error's name in `error` when given.  Signals
  /// that arrive meanwhile wait for process().
  std::optional<DbusMessage> call(
      const DbusMessage& call, std::string* error = nullptr,
      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

  /// Calls `handler` with each signal `member` of `interface` that `sender`
  /// sends from `path` (any path when null), while the connection lasts.
  using SignalHandler = std::function<void(sd_bus_message*)>;
  bool onSignal(const char* sender, const char* path, const char* interface,
                const char* member, SignalHandler handler);

  /// The descriptor that becomes readable when something arrives.
  int descriptor();
  /// Handles everything that has arrived, without waiting; whether there
  /// was anything.
  bool process();
  /// Handles what has arrived, or else waits until something arrives, at
  /// most until `deadline`, and handles it; false when the connection is
  /// lost.
  bool waitUntil(std::chrono::steady_clock::time_point deadline);

 private:
  DbusConnection(const SdBus& sd, sd_bus* bus) : sd_(sd), bus_(bus) {}
  static int dispatch(sd_bus_message* message, void* handler,
                      sd_bus_error* error);

  const SdBus& sd_;
  sd_bus* bus_;
  std::vector<std::unique_ptr<SignalHandler>> handlers_;
  std::vector<sd_bus_slot*> slots_;
};

}  // namespace inputagent
