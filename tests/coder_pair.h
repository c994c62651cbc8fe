#pragma once
// One fax file coded twice, by the library and by the bit-at-a-time model of
// reference_coder.h, for tests that compare the two step by step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sys/stat.h>

#include "reference_coder.h"
#include "unit_run.h"

// One fax file coded twice: by the library into a file, and by the model in memory.
class CoderPair {
public:
    explicit CoderPair(int16_t mr) : model(mr)
    {
        run.settings.mr_coding = mr;
        run.start_fax();
    }

    // Everything the two hold so far is the same, the blocks already in the file included.
    testing::AssertionResult same()
    {
        const telk::FaxWriter& fax = run.fax;
        struct stat info {};
        if (stat((run.dir / "test.fax").c_str(), &info) != 0) return testing::AssertionFailure() << "no fax file";
        if (static_cast<std::size_t>(info.st_size) != 18 + model.written.size())
            return testing::AssertionFailure() << "file holds " << info.st_size - 18 << " coded bytes, model wrote "
                                               << model.written.size();
        if (fax.byte_count != model.byte_count || fax.bit_index != model.bit_index)
            return testing::AssertionFailure() << "byte_count " << fax.byte_count << " bit_index " << fax.bit_index
                                               << ", model " << model.byte_count << " " << model.bit_index;
        if (fax.scan_lines != model.scan_lines || fax.text_lines != model.text_lines ||
            fax.header.page_count != model.page_count)
            return testing::AssertionFailure() << "counters differ: scan_lines " << fax.scan_lines << " / "
                                               << model.scan_lines << ", pages " << fax.header.page_count << " / "
                                               << model.page_count;
        const auto end = fax.buffer + std::max<int>(fax.byte_count, 0);
        const auto [ours, theirs] = std::mismatch(fax.buffer, end, model.buffer);
        if (ours != end)
            return testing::AssertionFailure() << "buffer byte " << (ours - fax.buffer) << " is " << int{*ours}
                                               << ", model " << int{*theirs};
        return testing::AssertionSuccess();
    }

    // The whole coded stream of both, once closed.
    void expect_same_file()
    {
        EXPECT_EQ(run.finish_coded(), model.stream());
    }

    void encode(const telk::ScanLine& line)
    {
        run.coder.encode_scan_line(line);
        model.encode_scan_line(line);
    }

    UnitRun run;
    ReferenceCoder model;
};
