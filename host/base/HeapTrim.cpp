#include "host/base/HeapTrim.h"

#include <malloc.h>

namespace qvhost {

namespace {

// Enough for the reader threads not to contend much; unlike the default
// of eight per core, it does not grow with the connections.
constexpr int kArenas = 4;

} // namespace

void HeapTrim::limitArenas()
{
    ::mallopt(M_ARENA_MAX, kArenas);
}

void HeapTrim::trim()
{
    ::malloc_trim(0);
}

} // namespace qvhost
