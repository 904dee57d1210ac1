// sd-bus, the D-Bus client of libsystemd, loaded only when the agent talks
// to a bus.  Linked in the ordinary way, libsystemd and the libraries it
// needs would be mapped at every start of every platform; loaded here, a
// start that never uses D-Bus never touches it.

#pragma once

#include <systemd/sd-bus.h>

namespace inputagent {

/// The functions of sd-bus that the agent calls, found by name.
struct SdBus {
  decltype(&sd_bus_open_user) openUser;
  decltype(&sd_bus_new) create;
  decltype(&sd_bus_set_address) setAddress;
  decltype(&sd_bus_set_bus_client) setBusClient;
  decltype(&sd_bus_start) start;
  decltype(&sd_bus_flush_close_unref) flushCloseUnref;
  decltype(&sd_bus_is_open) isOpen;
  decltype(&sd_bus_get_fd) getFd;
  decltype(&sd_bus_process) process;
  decltype(&sd_bus_wait) wait;
  decltype(&sd_bus_flush) flush;
  decltype(&sd_bus_call) call;
  decltype(&sd_bus_get_unique_name) getUniqueName;
  decltype(&sd_bus_match_signal) matchSignal;
  decltype(&sd_bus_slot_unref) slotUnref;
  decltype(&sd_bus_message_new_method_call) newMethodCall;
  decltype(&sd_bus_message_append) append;
  decltype(&sd_bus_message_append_basic) appendBasic;
  decltype(&sd_bus_message_open_container) openContainer;
  decltype(&sd_bus_message_close_container) closeContainer;
  decltype(&sd_bus_message_read) read;
  decltype(&sd_bus_message_read_basic) readBasic;
  decltype(&sd_bus_message_enter_container) enterContainer;
  decltype(&sd_bus_message_exit_container) exitContainer;
  decltype(&sd_bus_message_peek_type) peekType;
  decltype(&sd_bus_message_skip) skip;
  decltype(&sd_bus_message_unref) messageUnref;
  decltype(&sd_bus_message_get_member) getMember;
  decltype(&sd_bus_error_free) errorFree;
};

/// Loads libsystemd and finds the functions, once; null when it is missing
/// or lacks one.
const SdBus* loadSdBus();

}  // namespace inputagent
