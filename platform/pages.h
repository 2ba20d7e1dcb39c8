// Memory pages outside the object region: code that a program pokes into
// data memory is made executable before it is called.
#pragma once

// Makes the page holding `address` and the page after it readable, writable
// and executable, so that code starting at `address` may run.
void MakeExecutable(const void* address);

// Gives the pages of freed heap blocks back to the host now, rather than when
// the allocator would on its own, so that memory freed in bulk stops counting
// at once.
void ReturnFreedPages();
