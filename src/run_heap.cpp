#include "src/run_heap.h"

#include <new>

namespace quor2d::detail {

namespace {

// The heap of the calling thread's innermost live run.
thread_local c_run_heap* current = nullptr;
thread_local unsigned long live = 0;
thread_local unsigned long swept = 0;

c_run_heap::Block* headerOf(void* object) { return static_cast<c_run_heap::Block*>(object) - 1; }

}  // namespace

c_run_heap::c_run_heap() : m_previous(current) {
    for (int k = 0; k < KINDS; ++k) {
        m_lists[k].prev = m_lists[k].next = &m_lists[k];
        m_destroy[k] = nullptr;
    }
    current = this;
}

c_run_heap::~c_run_heap() {
    // Destructors of the objects free what the objects own (a vertex's cut
    // lists, a polygon's ring list) and follow no link between objects.
    for (int k = 0; k < KINDS; ++k) {
        Block* s = &m_lists[k];
        Block* b = s->next;
        while (b != s) {
            Block* next = b->next;
            m_destroy[k](b + 1);
            ::operator delete(b);
            --live;
            ++swept;
            b = next;
        }
        s->prev = s->next = s;
    }
    // Runs usually end in the reverse order of their start; one that ends
    // before a later one is taken out of the chain of previous heaps.
    if (current == this) {
        current = m_previous;
    } else {
        for (c_run_heap* h = current; h != nullptr; h = h->m_previous)
            if (h->m_previous == this) {
                h->m_previous = m_previous;
                break;
            }
    }
}

std::size_t c_run_heap::size() const {
    std::size_t n = 0;
    for (int k = 0; k < KINDS; ++k)
        for (const Block* b = m_lists[k].next; b != &m_lists[k]; b = b->next) ++n;
    return n;
}

void* c_run_heap::allocate(std::size_t bytes, Kind kind, void (*destroy)(void*)) {
    Block* b = static_cast<Block*>(::operator new(sizeof(Block) + bytes));
    if (current != nullptr) {
        current->m_destroy[kind] = destroy;
        Block* s = &current->m_lists[kind];
        b->next = s;
        b->prev = s->prev;
        s->prev->next = b;
        s->prev = b;
    } else {
        b->prev = b->next = nullptr;
    }
    ++live;
    return b + 1;
}

void c_run_heap::release(void* object) noexcept {
    if (object == nullptr) return;
    Block* b = headerOf(object);
    if (b->next != nullptr) {
        b->prev->next = b->next;
        b->next->prev = b->prev;
    }
    --live;
    ::operator delete(b);
}

unsigned long c_run_heap::liveObjects() { return live; }
unsigned long c_run_heap::sweptObjects() { return swept; }

}  // namespace quor2d::detail
