#pragma once
// An input opened once and read from its start again after its first bytes have told
// what it is. A regular file seeks back; a pipe, a FIFO or a terminal cannot, and opening
// it again would find its first bytes gone (or, for a FIFO, wait for a writer that never
// comes). Such a stream is wrapped so that it remembers the first bytes read through it.

#include <cstddef>
#include <cstdio>

namespace telk {

// Takes `file` (open for reading, nothing read from it yet) and returns the stream to
// read instead: `file` itself when it is a regular file or a block device; otherwise a
// stream over it that keeps its first `remembered` bytes, so that fseek to any position
// within them returns there, as it does to the position it stands at. Seeking forward
// reads and drops the bytes between, and fails past the input's end; any other seek
// fails with ESPIPE. fileno() of the
// wrapping stream is -1; closing it closes `file`. Null `file` gives null with errno as
// it was; null with errno when no stream can be made (`file` is closed then).
std::FILE* rereadable_stream(std::FILE* file, std::size_t remembered);

}  // namespace telk
