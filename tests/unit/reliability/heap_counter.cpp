// Counts the bytes live on the heap through operator new and delete, so a long run can show
// that its memory stays flat. Resident size alone can't: allocators (and the sanitizers'
// quarantine) keep freed memory mapped.
#include "tests/unit/reliability/heap_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <unistd.h>

namespace {

// Both counters are constant-initialized, so they are ready even when another file's static
// constructor allocates before main.
std::atomic<long long> g_live{0};
std::atomic<long long> g_allocations{0};

// Turns a null result into the exception the throwing forms of new must raise, before either
// counter moves. The size added is the block's usable size, which can exceed the request.
void* counted(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  g_live += static_cast<long long>(malloc_usable_size(p));
  ++g_allocations;
  return p;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  // The size has to be read before the free. It is the same measure that was added, so a block's
  // two entries cancel.
  g_live -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

void* aligned(std::size_t size, std::align_val_t align) {
  const std::size_t a = static_cast<std::size_t>(align);
  void* p = nullptr;
  // posix_memalign rejects alignments below a pointer's size, so with 8-byte pointers a request
  // for 4 becomes 8. Its blocks may go to free, which lets release serve them too.
  if (posix_memalign(&p, a < sizeof(void*) ? sizeof(void*) : a, size == 0 ? 1 : size) != 0) p = nullptr;
  return p;
}

}  // namespace

// malloc(0) may return null, which counted would take for exhausted memory, so zero bytes become
// one.
void* operator new(std::size_t size) { return counted(std::malloc(size == 0 ? 1 : size)); }
void* operator new[](std::size_t size) { return counted(std::malloc(size == 0 ? 1 : size)); }
// Counts by itself because counted throws, and an exception leaving a noexcept function would end
// the process.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) {
    g_live += static_cast<long long>(malloc_usable_size(p));
    ++g_allocations;
  }
  return p;
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t align) { return counted(aligned(size, align)); }
void* operator new[](std::size_t size, std::align_val_t align) { return counted(aligned(size, align)); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
// The size passed in is ignored; release asks the allocator, to match what was added.
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace kaleidra::testing {

long long live_heap_bytes() { return g_live.load(); }
// A running total that deletes don't lower.
long long heap_allocations() { return g_allocations.load(); }

long long resident_bytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  long long pages_total = 0, pages_resident = 0;
  // The first two fields are total and resident size in pages: 1000 resident pages of 4096 bytes
  // give 4096000.
  const int n = std::fscanf(f, "%lld %lld", &pages_total, &pages_resident);
  std::fclose(f);
  return n == 2 ? pages_resident * sysconf(_SC_PAGESIZE) : -1;
}

}  // namespace kaleidra::testing
