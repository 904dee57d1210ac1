#include "platform/dbus/dbus_connection.h"

namespace inputagent {

DbusMessage::~DbusMessage() {
  if (message_ != nullptr) sd_->messageUnref(message_);
}

DbusMessage::DbusMessage(DbusMessage&& other) noexcept
    : sd_(other.sd_), message_(other.message_) {
  other.message_ = nullptr;
}

DbusMessage& DbusMessage::operator=(DbusMessage&& other) noexcept {
  if (this != &other) {
    if (message_ != nullptr) sd_->messageUnref(message_);
    sd_ = other.sd_;
    message_ = other.message_;
    other.message_ = nullptr;
  }
  return *this;
}

std::unique_ptr<DbusConnection> DbusConnection::openSession() {
  const SdBus* sd = loadSdBus();
  if (sd == nullptr) return nullptr;
  sd_bus* bus = nullptr;
  if (sd->openUser(&bus) < 0) return nullptr;
  return std::unique_ptr<DbusConnection>(new DbusConnection(*sd, bus));
}

std::unique_ptr<DbusConnection> DbusConnection::openAddress(
    const std::string& address) {
  const SdBus* sd = loadSdBus();
  if (sd == nullptr) return nullptr;
  sd_bus* bus = nullptr;
  if (sd->create(&bus) < 0) return nullptr;
  if (sd->setAddress(bus, address.c_str()) < 0 ||
      sd->setBusClient(bus, 1) < 0 || sd->start(bus) < 0) {
    sd->flushCloseUnref(bus);
    return nullptr;
  }
  return std::unique_ptr<DbusConnection>(new DbusConnection(*sd, bus));
}

DbusConnection::~DbusConnection() {
  for (sd_bus_slot* slot : slots_) sd_.slotUnref(slot);
  sd_.flushCloseUnref(bus_);
}

bool DbusConnection::usable() { return sd_.isOpen(bus_) > 0; }

DbusMessage DbusConnection::newCall(const char* destination, const char* path,
                                    const char* interface, const char* member) {
  sd_bus_message* message = nullptr;
  if (sd_.newMethodCall(bus_, &message, destination, path, interface, member) <
      0) {
    message = nullptr;
  }
  return DbusMessage(sd_, message);
}

std::optional<DbusMessage> DbusConnection::call(
    const DbusMessage& call, std::string* error,
    std::chrono::milliseconds timeout) {
  if (!call) return std::nullopt;
  sd_bus_error failure = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int result =
      sd_.call(bus_, call.get(), static_cast<uint64_t>(timeout.count()) * 1000,
               &failure, &reply);
  if (result < 0) {
    if (error != nullptr) {
      *error = failure.name != nullptr ? failure.name : "failed";
    }
    sd_.errorFree(&failure);
    return std::nullopt;
  }
  sd_.errorFree(&failure);
  return DbusMessage(sd_, reply);
}

int DbusConnection::dispatch(sd_bus_message* message, void* handler,
                             sd_bus_error*) {
  (*static_cast<SignalHandler*>(handler))(message);
  return 0;
}

bool DbusConnection::onSignal(const char* sender, const char* path,
                              const char* interface, const char* member,
                              SignalHandler handler) {
  auto owned = std::make_unique<SignalHandler>(std::move(handler));
  sd_bus_slot* slot = nullptr;
  if (sd_.matchSignal(bus_, &slot, sender, path, interface, member, dispatch,
                      owned.get()) < 0) {
    return false;
  }
  handlers_.push_back(std::move(owned));
  slots_.push_back(slot);
  return true;
}

int DbusConnection::descriptor() { return sd_.getFd(bus_); }

bool DbusConnection::process() {
  // Each call handles at most one message; 0 means nothing is left.
  bool handled = false;
  while (sd_.process(bus_, nullptr) > 0) handled = true;
  return handled;
}

bool DbusConnection::waitUntil(std::chrono::steady_clock::time_point deadline) {
  // A call waiting for its reply queues the messages that come before it:
  // those are what the caller waits for, and no more may come.
  if (process() || !usable()) return usable();
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return true;
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(left).count();
  if (sd_.wait(bus_, static_cast<uint64_t>(micros)) < 0) return usable();
  process();
  return usable();
}

}  // namespace inputagent
