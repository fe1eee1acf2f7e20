// The memory held by scripts: strings, objects, their property slots and hash tables and
// the interned names. An engine and everything it makes stay on one thread, so each thread
// keeps one tally; every engine compares it with its own limit where it checks its time
// limit, and stops its scripts through the slow-script path once the tally passes it.
#pragma once

#include <cassert>
#include <cstddef>

namespace vexel {

// Far above what a real movie's scripts hold, far below what takes a machine's memory.
constexpr size_t kDefaultScriptHeapLimit = size_t(256) << 20;

class ScriptHeapTally {
public:
    static void charge(size_t bytes) { bytes_ += bytes; }
    static void credit(size_t bytes) {
        assert(bytes_ >= bytes);
        bytes_ -= bytes;
    }
    static size_t used() { return bytes_; }

private:
    static inline thread_local size_t bytes_ = 0;
};

// A charge that follows a block whose size changes: set() adjusts the tally by the
// difference, and the destructor gives everything back.
class ScriptHeapCharge {
public:
    ScriptHeapCharge() = default;
    ScriptHeapCharge(const ScriptHeapCharge&) = delete;
    ScriptHeapCharge& operator=(const ScriptHeapCharge&) = delete;
    ~ScriptHeapCharge() { ScriptHeapTally::credit(bytes_); }

    void set(size_t bytes) {
        if (bytes >= bytes_) ScriptHeapTally::charge(bytes - bytes_);
        else ScriptHeapTally::credit(bytes_ - bytes);
        bytes_ = bytes;
    }
    size_t bytes() const { return bytes_; }

private:
    size_t bytes_ = 0;
};

}  // namespace vexel
