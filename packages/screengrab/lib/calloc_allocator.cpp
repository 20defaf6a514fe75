#include "calloc_allocator.h"

#include <cstdlib>
#include <new>

namespace quorvel {

void* CallocAllocator::allocate(std::size_t bytes) {
    // calloc(0) may give null; one byte keeps "null means failure" true.
    void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (!block) throw std::bad_alloc();
    ++_outstanding;
    return block;
}

void CallocAllocator::release(void* block) {
    if (!block) return;
    std::free(block);
    --_outstanding;
}

}  // namespace quorvel
