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
