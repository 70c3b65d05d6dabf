// The owner of every vertex and polygon a run creates. A run's objects are
// linked while they are rewired (split polygons, merged rings), and a fault
// or a reached limit can leave them sharing vertices or missing some: then
// no walk along the rings can tell what to free. A c_run_heap records every
// ply_vertex and c_polygon allocated on its thread while it lives, in lists
// beside the objects (a header of two links before each block, one list
// per kind of object), and frees at its end whatever is still recorded, by
// that record alone, whatever state the objects are in. The normal path
// frees its objects as before; a delete takes the block out of its list at
// once, so the record holds only the live objects.
//
// The heap of a run is the calling thread's current heap from its
// construction to its destruction (runs nest: the previous one is current
// again afterwards); objects allocated while no heap is current are freed
// by their owners only.
#pragma once

#include <cstddef>

namespace quor2d::detail {

class c_run_heap {
public:
    // The kinds of objects recorded, each in a list of its own.
    enum Kind { VERTEX = 0, POLYGON = 1, KINDS = 2 };

    c_run_heap();
    // Frees every object still recorded (its destructor, then its memory);
    // the previous heap becomes current again.
    ~c_run_heap();
    c_run_heap(const c_run_heap&) = delete;
    c_run_heap& operator=(const c_run_heap&) = delete;

    // The number of objects recorded now.
    std::size_t size() const;

    // A block for an object of `bytes` bytes of the given kind, recorded in
    // the current heap (when there is one); `destroy` runs the kind's
    // destructor on an object.
    static void* allocate(std::size_t bytes, Kind kind, void (*destroy)(void*));
    // Frees a block allocate gave, taking it out of its heap's record.
    static void release(void* object) noexcept;

    // For tests: objects allocated on the calling thread and not yet freed,
    // and the objects the heaps of the thread freed at their end.
    static unsigned long liveObjects();
    static unsigned long sweptObjects();

    // Runs T's destructor on an object of a block (the memory is freed by
    // the heap).
    template <class T>
    static void destroy(void* object) {
        static_cast<T*>(object)->~T();
    }

    // The header of a block: its links in the list of its kind (both null
    // for a block allocated without a current heap). Aligned as operator
    // new aligns, so that the object after it is aligned as any type (on a
    // 32-bit target two pointers are 8 bytes, aligned to 4, and a vertex
    // holds doubles).
    struct alignas(alignof(std::max_align_t)) Block {
        Block* prev;
        Block* next;
    };

private:
    // The record: per kind a ring of blocks through a sentinel, and the
    // destructor of that kind.
    Block m_lists[KINDS];
    void (*m_destroy[KINDS])(void*);
    c_run_heap* m_previous;  // the heap current before this one
};

// Class allocation functions of the types a run's heap owns.
#define QUOR_RUN_HEAP_OWNED(T, KIND)                                                              \
    static void* operator new(std::size_t bytes) {                                                \
        static_assert(alignof(T) <= alignof(c_run_heap::Block), "block header breaks alignment"); \
        return c_run_heap::allocate(bytes, c_run_heap::KIND, &c_run_heap::destroy<T>);            \
    }                                                                                             \
    static void operator delete(void* object) noexcept { c_run_heap::release(object); }

}  // namespace quor2d::detail
