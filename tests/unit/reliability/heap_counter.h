// Memory figures of the test process: the bytes live through operator new (counted by this
// suite's own operator new and delete) and the resident size the kernel reports.
#pragma once

namespace kaleidra::testing {

long long live_heap_bytes();
long long heap_allocations();
// -1 when /proc can't tell.
long long resident_bytes();

}  // namespace kaleidra::testing
