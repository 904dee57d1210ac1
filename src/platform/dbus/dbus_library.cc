#include "platform/dbus/dbus_library.h"

#include <dlfcn.h>

#include "platform/loaded_library.h"

namespace inputagent {

namespace {

const SdBus* load() {
  void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  static SdBus f;
  const bool found =
      findFunction(library, "sd_bus_open_user", f.openUser) &&
      findFunction(library, "sd_bus_new", f.create) &&
      findFunction(library, "sd_bus_set_address", f.setAddress) &&
      findFunction(library, "sd_bus_set_bus_client", f.setBusClient) &&
      findFunction(library, "sd_bus_start", f.start) &&
      findFunction(library, "sd_bus_flush_close_unref", f.flushCloseUnref) &&
      findFunction(library, "sd_bus_is_open", f.isOpen) &&
      findFunction(library, "sd_bus_get_fd", f.getFd) &&
      findFunction(library, "sd_bus_process", f.process) &&
      findFunction(library, "sd_bus_wait", f.wait) &&
      findFunction(library, "sd_bus_flush", f.flush) &&
      findFunction(library, "sd_bus_call", f.call) &&
      findFunction(library, "sd_bus_get_unique_name", f.getUniqueName) &&
      findFunction(library, "sd_bus_match_signal", f.matchSignal) &&
      findFunction(library, "sd_bus_slot_unref", f.slotUnref) &&
      findFunction(library, "sd_bus_message_new_method_call",
                   f.newMethodCall) &&
      findFunction(library, "sd_bus_message_append", f.append) &&
      findFunction(library, "sd_bus_message_append_basic", f.appendBasic) &&
      findFunction(library, "sd_bus_message_open_container", f.openContainer) &&
      findFunction(library, "sd_bus_message_close_container",
                   f.closeContainer) &&
      findFunction(library, "sd_bus_message_read", f.read) &&
      findFunction(library, "sd_bus_message_read_basic", f.readBasic) &&
      findFunction(library, "sd_bus_message_enter_container",
                   f.enterContainer) &&
      findFunction(library, "sd_bus_message_exit_container", f.exitContainer) &&
      findFunction(library, "sd_bus_message_peek_type", f.peekType) &&
      findFunction(library, "sd_bus_message_skip", f.skip) &&
      findFunction(library, "sd_bus_message_unref", f.messageUnref) &&
      findFunction(library, "sd_bus_message_get_member", f.getMember) &&
      findFunction(library, "sd_bus_error_free", f.errorFree);
  // A library that lacks one is left loaded: nothing of it runs.
  return found ? &f : nullptr;
}

}  // namespace

const SdBus* loadSdBus() {
  static const SdBus* const loaded = load();
  return loaded;
}

}  // namespace inputagent
