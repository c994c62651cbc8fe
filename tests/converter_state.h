#pragma once
// For unit tests of the converter's modules, which keep their state in module-level
// records: puts every module back into its state at program start, and opens a fax file
// in a temporary directory so that coded bits can be read back.

#include <functional>
#include <string>

#include "support.h"

// Settings, font, images, counters and errors as at the start of a run.
void reset_converter();

// A fax file being written in its own temporary directory.
class FaxFixture {
public:
    // Resets the converter, lets `configure` change the settings, then creates the fax file
    // and writes its header.
    explicit FaxFixture(const std::function<void()>& configure = {});
    ~FaxFixture();
    // Finishes the file (close_fax) and returns all its bytes.
    Bytes finish();
    // The coded bytes after the 18 bytes of header and leading EOL.
    Bytes finish_coded();
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    bool finished_ = false;
};
