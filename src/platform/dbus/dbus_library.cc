#include "platform/dbus/dbus_library.h"

#include <dlfcn.h>

namespace inputagent {

namespace {

template <typename F>
bool find(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

const SdBus* load() {
  void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  static SdBus f;
  const bool found =
      find(library, "sd_bus_open_user", f.openUser) &&
      find(library, "sd_bus_new", f.create) &&
      find(library, "sd_bus_set_address", f.setAddress) &&
      find(library, "sd_bus_set_bus_client", f.setBusClient) &&
      find(library, "sd_bus_start", f.start) &&
      find(library, "sd_bus_flush_close_unref", f.flushCloseUnref) &&
      find(library, "sd_bus_is_open", f.isOpen) &&
      find(library, "sd_bus_get_fd", f.getFd) &&
      find(library, "sd_bus_process", f.process) &&
      find(library, "sd_bus_wait", f.wait) &&
      find(library, "sd_bus_flush", f.flush) &&
      find(library, "sd_bus_call", f.call) &&
      find(library, "sd_bus_get_unique_name", f.getUniqueName) &&
      find(library, "sd_bus_match_signal", f.matchSignal) &&
      find(library, "sd_bus_slot_unref", f.slotUnref) &&
      find(library, "sd_bus_message_new_method_call", f.newMethodCall) &&
      find(library, "sd_bus_message_append", f.append) &&
      find(library, "sd_bus_message_append_basic", f.appendBasic) &&
      find(library, "sd_bus_message_open_container", f.openContainer) &&
      find(library, "sd_bus_message_close_container", f.closeContainer) &&
      find(library, "sd_bus_message_read", f.read) &&
      find(library, "sd_bus_message_read_basic", f.readBasic) &&
      find(library, "sd_bus_message_enter_container", f.enterContainer) &&
      find(library, "sd_bus_message_exit_container", f.exitContainer) &&
      find(library, "sd_bus_message_peek_type", f.peekType) &&
      find(library, "sd_bus_message_skip", f.skip) &&
      find(library, "sd_bus_message_unref", f.messageUnref) &&
      find(library, "sd_bus_message_get_member", f.getMember) &&
      find(library, "sd_bus_error_free", f.errorFree);
  // A library that lacks one is left loaded: nothing of it runs.
  return found ? &f : nullptr;
}

}  // namespace

const SdBus* loadSdBus() {
  static const SdBus* const loaded = load();
  return loaded;
}

}  // namespace inputagent
