#pragma once
// The allocator of frame data. Data of kMappedBytes and more get pages
// mapped for them alone, which go back to the system the moment the data are
// freed or grown; smaller data come from the heap as usual.
//
// A receiver's frames grow on its reader thread to the stream's frame size
// (about 85 KiB at 20 Mbit/s). From the heap, the frames of a burst (a
// consumer that paused while its queues filled to their limit) stayed with
// that thread's malloc arena after the frame pool had freed them: megabytes
// per receiver that the process kept for good. Mapped, they leave with the
// frames.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace ite {

class FrameAllocator {
public:
    using value_type = uint8_t;
    template <class U> struct rebind {
        static_assert(std::is_same_v<U, uint8_t>, "frame data are bytes");
        using other = FrameAllocator;
    };

    // Below it, the heap: a mapping costs a system call and a page at least.
    static constexpr std::size_t kMappedBytes = 64 * 1024;

    FrameAllocator() noexcept = default;

    // Throws std::bad_alloc when neither the heap nor a mapping can be had.
    uint8_t* allocate(std::size_t size);
    void deallocate(uint8_t* data, std::size_t size) noexcept;

    // Growing the data leaves the new bytes as they are: the frame writer
    // writes every byte it keeps, so zeroing them first would only cost a
    // pass over the frame.
    template <class U> void construct(U* at) noexcept { ::new (static_cast<void*>(at)) U; }
    template <class U, class... Args> void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }

    bool operator==(const FrameAllocator&) const noexcept = default;
};

} // namespace ite
