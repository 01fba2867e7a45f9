#include "support/HeapTakes.h"

#include <cstdlib>
#include <new>

namespace {

// Each thread's own: a thread's code is counted apart from what the test's other threads do.
thread_local std::size_t gHeapTakes = 0;

}  // namespace

std::size_t HeapTakes() {
    return gHeapTakes;
}

// The test's own heap, counting what it hands out: whether a piece of code took the heap's
// memory.
void* operator new(std::size_t size) {
    ++gHeapTakes;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t /*size*/) noexcept {
    std::free(memory);
}
