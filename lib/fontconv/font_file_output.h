#pragma once
// Where a font tool writes its font file. A user's files are not put at risk by it:
// an existing file is replaced only when it is empty or a font file of ours, never when
// it is one of the inputs, and only by a complete new file (written beside it and renamed
// over it), so a failure leaves the old one whole; a symbolic link keeps leading to the
// file it names. A FIFO or a device is written straight through.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace telk {

class FontFileOutput {
public:
    FontFileOutput() = default;
    FontFileOutput(const FontFileOutput&) = delete;
    FontFileOutput& operator=(const FontFileOutput&) = delete;
    // Removes the temporary file of an output that was not committed.
    ~FontFileOutput();

    // Makes ready to write `name`, after checking it against the rules above and against
    // the files `inputs` (the same file under any name is refused). False, with error()
    // saying why, when it is refused or cannot be created.
    bool open(const std::string& name, const std::vector<std::string>& inputs);
    // Writes `size` bytes; false, with error() set, when the write fails.
    bool write(const void* bytes, std::size_t size);
    // Puts the complete file in place (flushed to the disk and renamed over the old one);
    // false, with error() set and the old file left as it was, when that fails.
    bool commit();

    const std::string& error() const { return error_; }
    // True when the output replaces a file that was there.
    bool replacing() const { return replacing_; }

private:
    bool fail(const std::string& what);
    void discard();

    int fd_ = -1;
    std::string target_;     // the file replaced: the name, or where its link leads
    std::string temporary_;  // beside it, until the rename; empty for a stream
    bool replacing_ = false;
    std::string error_;
};

}  // namespace telk
