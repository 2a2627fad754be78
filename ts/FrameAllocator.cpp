/*
 * Serves small blocks from the heap and large ones from private anonymous mappings, the size alone
 * deciding which.
 */
#include "ts/FrameAllocator.h"

#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace ite {

namespace {

std::size_t mappedSize(std::size_t size)
{
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 70000 gives 18 pages, 73728 bytes.
    return (size + page - 1) / page * page;
}

} // namespace

uint8_t* FrameAllocator::allocate(std::size_t size)
{
    if (size < kMappedBytes)
        return static_cast<uint8_t*>(::operator new(size));
    void* const data = ::mmap(nullptr, mappedSize(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<uint8_t*>(data);
}

void FrameAllocator::deallocate(uint8_t* data, std::size_t size) noexcept
{
    // Nothing records where a block came from, so size must equal the one given to allocate;
    // otherwise the wrong release call may run.
    if (size < kMappedBytes)
        ::operator delete(data);
    else
        ::munmap(data, mappedSize(size));
}

} // namespace ite
