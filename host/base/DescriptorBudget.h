#pragma once
// The process's file descriptors, shared by the servers' clients and what
// must never go without: the recordings, the state file, the plug-in's
// device nodes and threads. qvhost raises its soft limit to the hard one at
// start; a server calls allows() on each connection it accepts and refuses
// (closes) it when false, so that a flood of clients leaves a reserve for
// the rest and no recording pauses for want of a descriptor.

#include <cstddef>

namespace qvhost {

class DescriptorBudget {
public:
    // Descriptors no client may take: each camera's segment and frame log,
    // the state file's replacement, a snapshot's pipes, the plug-in's nodes,
    // GStreamer's and GLib's wake-ups, with room to spare.
    static constexpr std::size_t kReserve = 64;

    // Raises the soft limit on open files to the hard one; the soft limit in
    // force afterwards.
    static std::size_t raiseLimit();
    // True while a new connection's descriptor fd leaves the reserve free.
    // Descriptors are handed out lowest first, so one numbered this high
    // means that as many below it are open.
    static bool allows(int fd);
    // The soft limit on open files.
    static std::size_t limit();
};

} // namespace qvhost
