// How the program's allocator treats freed memory.
#pragma once

namespace umbrant {

// A study frees and allocates large working lists step after step (one shadow figure and its
// graph per instant): freed memory is kept for the next step instead of being handed back to the
// system and faulted in again, page by page; and on Linux the heap's first gigabyte is marked for
// huge pages, so that it is faulted in far fewer steps. Call once, early in main. Where the C
// library offers no such setting this does nothing.
void KeepFreedMemoryForReuse();

}  // namespace umbrant
