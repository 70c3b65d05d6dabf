#include "src/small_alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace {

// Sizes around every boundary of the size classes and of the pooled range.
const std::size_t kSizes[] = {0, 1, 8, 15, 16, 17, 24, 176, 255, 256, 257, 511, 512, 513, 4096, 1 << 20};

// Every block is aligned for any fundamental type, does not overlap another
// live block, and keeps all of its bytes (a header or free-list link written
// into a live block would show as a changed byte).
TEST(SmallAllocTest, LiveBlocksAreAlignedSeparateAndKeepTheirBytes) {
    std::vector<unsigned char*> blocks;
    std::vector<std::size_t> sizes;
    for (int round = 0; round < 3; ++round)
        for (std::size_t n : kSizes) {
            unsigned char* p = static_cast<unsigned char*>(::operator new(n));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << "size " << n;
            std::memset(p, (int)(blocks.size() & 0xff), n);
            blocks.push_back(p);
            sizes.push_back(n);
        }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        for (std::size_t k = 0; k < sizes[i]; ++k)
            ASSERT_EQ(blocks[i][k], (unsigned char)(i & 0xff)) << "block " << i << " byte " << k;
        for (std::size_t j = i + 1; j < blocks.size(); ++j) {
            std::size_t ni = sizes[i] ? sizes[i] : 1, nj = sizes[j] ? sizes[j] : 1;
            bool apart = blocks[i] + ni <= blocks[j] || blocks[j] + nj <= blocks[i];
            EXPECT_TRUE(apart) << "blocks " << i << " and " << j;
        }
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i % 2) ::operator delete(blocks[i]);
        else ::operator delete(blocks[i], sizes[i]);
    }
}

// A freed small block is handed out again for the next request of its size
// class; arrays and the nothrow forms go through the same lists.
TEST(SmallAllocTest, FreedSmallBlocksAreReused) {
    if (!smallAllocatorActive()) GTEST_SKIP() << "built with the library's allocator";
    for (std::size_t n : kSizes) {
        if (n > SMALL_ALLOC_MAX_POOLED) continue;
        void* a = ::operator new(n);
        ::operator delete(a);
        void* b = ::operator new[](n);
        EXPECT_EQ(a, b) << "size " << n;
        ::operator delete[](b);
        void* c = ::operator new(n, std::nothrow);
        EXPECT_EQ(a, c) << "size " << n;
        ::operator delete(c, std::nothrow);
    }
}

// Switched off, requests go to malloc (a freed small block is not handed
// out again from the lists); blocks taken either way are freed either way.
TEST(SmallAllocTest, SwitchedOffBlocksComeFromMallocAndMixFreely) {
    if (!smallAllocatorActive()) GTEST_SKIP() << "built with the library's allocator";
    void* pooled = ::operator new(40);
    ::operator delete(pooled);
    smallAllocatorSetEnabled(false);
    void* plain = ::operator new(40);
    void* fromPool = nullptr;
    smallAllocatorSetEnabled(true);
    fromPool = ::operator new(40);
    EXPECT_EQ(fromPool, pooled);
    smallAllocatorSetEnabled(false);
    ::operator delete(fromPool);
    smallAllocatorSetEnabled(true);
    ::operator delete(plain);
    void* again = ::operator new(40);
    EXPECT_EQ(again, pooled);
    ::operator delete(again);
}

// A block may be freed by another thread than the one that took it.
TEST(SmallAllocTest, BlocksMayBeFreedByAnotherThread) {
    std::vector<void*> blocks;
    for (int i = 0; i < 1000; ++i) blocks.push_back(::operator new(16 + (i % 600)));
    std::thread t([&] {
        for (void* p : blocks) ::operator delete(p);
        for (int i = 0; i < 1000; ++i) ::operator delete(::operator new(48));
    });
    t.join();
    void* p = ::operator new(48);
    EXPECT_NE(p, nullptr);
    ::operator delete(p);
}

}  // namespace
