// The Wayland client library, loaded only when the agent talks to a
// compositor.  Linked in the ordinary way, it and the library it needs would
// be mapped at every start, a third more start-up time for a trivial
// program; loaded here, a start without WAYLAND_DISPLAY never touches it.
//
// This file's implementation defines the library's functions that the agent
// and its generated protocol code call, each forwarding to the loaded
// library; the core protocol's interfaces come from code generated from
// wayland.xml.

#pragma once

namespace inputagent {

/// Loads libwayland-client and finds the functions the agent uses, once;
/// false when it is missing or lacks one.  Nothing of the library may be
/// called before this has returned true.
bool loadWaylandClient();

}  // namespace inputagent
