#include "src/small_alloc.h"

#include <cstdlib>
#include <new>

#ifndef QUOR2D_SYSTEM_ALLOCATOR

namespace {

// Every block starts 16 bytes before the pointer handed out: the first word
// there holds its size class (0 for a block taken from malloc), so that
// operator delete, sized or not, knows where the block goes back to. The
// header keeps the 16-byte alignment operator new promises.
const std::size_t HEADER = 16;
const std::size_t GRANULE = 16;
const std::size_t CLASSES = SMALL_ALLOC_MAX_POOLED / GRANULE + 1;  // classes 1 .. 32
const std::size_t SLAB_BYTES = 64 * 1024;
const std::size_t FROM_MALLOC = 0;

struct FreeBlock {
    FreeBlock* next;
};

// Free blocks per class and the rest of the current slab. Per thread, so
// that no lock is needed; a block freed by another thread than the one that
// took it joins that thread's list. Zero-initialised: nothing runs before
// the first allocation, however early that comes. Slabs are never returned:
// a freed block waits for the next request of its class.
struct Pools {
    FreeBlock* free[CLASSES];
    char* cur;
    char* end;
    bool off;  // smallAllocatorSetEnabled(false)
};
thread_local Pools t_pools;

void* fromMalloc(std::size_t n) {
    if (n > (std::size_t)-1 - HEADER) return nullptr;
    char* raw = static_cast<char*>(std::malloc(n + HEADER));
    if (raw == nullptr) return nullptr;
    *reinterpret_cast<std::size_t*>(raw) = FROM_MALLOC;
    return raw + HEADER;
}

void* tryAllocate(std::size_t n) {
    if (n == 0) n = 1;
    Pools& p = t_pools;
    if (n > SMALL_ALLOC_MAX_POOLED || p.off) return fromMalloc(n);
    const std::size_t c = (n + GRANULE - 1) / GRANULE;
    if (FreeBlock* b = p.free[c]) {
        p.free[c] = b->next;
        return b;
    }
    const std::size_t block = HEADER + c * GRANULE;
    if ((std::size_t)(p.end - p.cur) < block) {
        // The rest of the old slab, too small for this block, stays unused.
        char* slab = static_cast<char*>(std::malloc(SLAB_BYTES));
        if (slab == nullptr) return nullptr;
        p.cur = slab;
        p.end = slab + SLAB_BYTES;
    }
    char* raw = p.cur;
    p.cur += block;
    *reinterpret_cast<std::size_t*>(raw) = c;
    return raw + HEADER;
}

// As the library's operator new: on failure the new-handler runs and the
// request is tried again; without a handler, std::bad_alloc.
void* allocate(std::size_t n) {
    for (;;) {
        if (void* ptr = tryAllocate(n)) return ptr;
        std::new_handler h = std::get_new_handler();
        if (h == nullptr) throw std::bad_alloc();
        h();
    }
}

void* allocateNoThrow(std::size_t n) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}

void release(void* ptr) noexcept {
    if (ptr == nullptr) return;
    char* raw = static_cast<char*>(ptr) - HEADER;
    const std::size_t c = *reinterpret_cast<std::size_t*>(raw);
    if (c == FROM_MALLOC) {
        std::free(raw);
        return;
    }
    FreeBlock* b = static_cast<FreeBlock*>(ptr);
    Pools& p = t_pools;
    b->next = p.free[c];
    p.free[c] = b;
}

}  // namespace

// The common case inline: a block of a pooled size waiting in its list.
void* operator new(std::size_t n) {
    Pools& p = t_pools;
    if (n - 1 < SMALL_ALLOC_MAX_POOLED && !p.off) {
        const std::size_t c = (n + GRANULE - 1) / GRANULE;
        if (FreeBlock* b = p.free[c]) {
            p.free[c] = b->next;
            return b;
        }
    }
    return allocate(n);
}
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocateNoThrow(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocateNoThrow(n); }
void operator delete(void* ptr) noexcept { release(ptr); }
void operator delete[](void* ptr) noexcept { release(ptr); }
void operator delete(void* ptr, std::size_t) noexcept { release(ptr); }
void operator delete[](void* ptr, std::size_t) noexcept { release(ptr); }
void operator delete(void* ptr, const std::nothrow_t&) noexcept { release(ptr); }
void operator delete[](void* ptr, const std::nothrow_t&) noexcept { release(ptr); }

bool smallAllocatorActive() { return true; }

void smallAllocatorSetEnabled(bool enabled) { t_pools.off = !enabled; }

#else

bool smallAllocatorActive() { return false; }

void smallAllocatorSetEnabled(bool) {}

#endif
