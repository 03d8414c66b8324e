#include "base/memory_reuse.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__GLIBC__) && defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#endif

namespace umbrant {

namespace {
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE)
// The heap grows by a gigabyte of address space at once (nothing of it is used until touched),
// and that range is marked for huge pages: a large drawing's entities and a large shadow figure
// are then faulted in two megabytes at a time instead of four kilobytes, which on some virtual
// machines costs a third of a study's time. Where the system has no huge pages for such ranges the
// mark is ignored.
void HeapInHugePages() {
    constexpr std::size_t kReach = std::size_t{1} << 30;
    constexpr std::size_t kDefaultTopPad = 128 * 1024;  // the C library's own
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    mallopt(M_TOP_PAD, static_cast<int>(kReach));
    // A block larger than the heap's free top makes it grow, by the block and the pad (volatile:
    // the compiler may not leave out an allocation nobody reads).
    void* volatile block = std::malloc(16 * 1024 * 1024);
    const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    std::free(block);  // stays in the heap: it is given back only when a gigabyte lies free
    mallopt(M_TOP_PAD, static_cast<int>(kDefaultTopPad));
    const std::uintptr_t from = (before + kHugePage - 1) & ~(kHugePage - 1);
    if (before != static_cast<std::uintptr_t>(-1) && after > from)
        madvise(reinterpret_cast<void*>(from), after - from, MADV_HUGEPAGE);
}
#endif
}  // namespace

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    // Blocks up to 32 MB (the most the setting allows) come from the heap rather than from mappings
    // of their own, which are unmapped when freed; the top of the heap is given back only when a
    // gigabyte lies free there.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE)
    HeapInHugePages();
#endif
}

}  // namespace umbrant
