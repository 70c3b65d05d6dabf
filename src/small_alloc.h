// The program's allocation of small blocks. Every operator new and delete
// of the program goes through src/small_alloc.cpp: blocks of up to
// SMALL_ALLOC_MAX_POOLED bytes come from per-size free lists carved out of
// large slabs, larger blocks from malloc. A decomposition allocates and
// frees hundreds of thousands of small objects (vertices, list nodes,
// cut-set contents), for which malloc's bins cost several times the work.
// Builds with the sanitizers keep the standard library's operator new, so
// that their checks of every allocation stay in place. Linked into the
// quor2d program, its unit tests and benchmarks only, never into the library
// that other programs embed.
// What a thread's pools hold stays with the thread: freed blocks wait in its
// lists for the next request of their size and slabs are never returned, so
// a thread keeps as much as its peak of small blocks in use (no run's data:
// a freed block is only storage). A program runs one decomposition per
// process; a test or benchmark that runs many reuses the same blocks.
#pragma once

#include <cstddef>

const std::size_t SMALL_ALLOC_MAX_POOLED = 512;

// True when the free lists are in use (false in sanitizer builds).
bool smallAllocatorActive();

// Switches the free lists off (false) or on again (true) for the calling
// thread's later requests: while off, every block comes from malloc. Blocks
// taken either way may be freed either way. For comparisons with code that
// would run on the plain allocator (the benchmark's peers).
void smallAllocatorSetEnabled(bool enabled);
