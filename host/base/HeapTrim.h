#pragma once
// Gives memory freed after a burst back to the system. Every thread that
// allocates (a console connection decoding a snapshot, an RTSP client's
// pipeline) may get an allocator arena of its own, and an arena keeps what
// was freed in it: after bursts of short-lived threads the process stayed
// a hundred megabytes larger for good.

namespace qvhost {

class HeapTrim {
public:
    // Few arenas, however many threads: before any thread starts.
    static void limitArenas();
    // Returns the free memory of every arena; cheap enough once a second.
    static void trim();
};

} // namespace qvhost
