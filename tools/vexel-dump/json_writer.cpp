/*
 * Streams JSON straight to a file with no tree in memory, so calls must come in document order. A
 * stack holds one flag per open object or array, telling whether it is still empty, and together
 * with a mark set after a key it decides where commas go. The writer does not check nesting: each
 * opening needs its matching close, and a key needs a value after it.
 */
#include "tools/vexel-dump/json_writer.h"

#include <cmath>

namespace vexel::tools {

namespace {

// Length of the well-formed UTF-8 sequence at p, or 0 when it is not one.
int utf8SequenceLength(const unsigned char* p) {
    // Lead bytes C2..DF start 2 bytes, E0..EF 3 and F0..F4 4. ASCII, continuation bytes and C0 or
    // C1 give 0.
    int n = *p >= 0xF0 && *p <= 0xF4 ? 4 : *p >= 0xE0 ? 3 : *p >= 0xC2 && *p < 0xE0 ? 2 : 0;
    // F5 and above fail the first test but pass the one for 3 bytes, so they are reset here.
    if (*p >= 0xF5) n = 0;
    // The string's terminating zero is not a continuation byte, so a sequence cut short ends the
    // loop before reading past it.
    for (int i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    return n;
}

}  // namespace

void JsonWriter::separate() {
    // The comma was settled when the key was written, so the value after it adds none.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) std::fputc(',', out_);
        first_.back() = false;
    }
}

void JsonWriter::open(char c) {
    // Must run before the push, because the comma depends on the enclosing container's flag.
    separate();
    std::fputc(c, out_);
    first_.push_back(true);
}

void JsonWriter::close(char c) {
    first_.pop_back();
    std::fputc(c, out_);
    if (first_.empty()) std::fputc('\n', out_);
}

void JsonWriter::key(const char* name) {
    separate();
    writeString(name);
    std::fputc(':', out_);
    afterKey_ = true;
}

void JsonWriter::value(int64_t v) {
    separate();
    std::fprintf(out_, "%lld", static_cast<long long>(v));
}

void JsonWriter::value(double v) {
    separate();
    if (std::isfinite(v))
        std::fprintf(out_, "%.17g", v);
    else
        std::fputs("null", out_);
}

void JsonWriter::value(bool v) {
    separate();
    std::fputs(v ? "true" : "false", out_);
}

void JsonWriter::null() {
    separate();
    std::fputs("null", out_);
}

void JsonWriter::value(const char* s) {
    // Tested before separate(), since null() calls it too and a second call could write a second
    // comma.
    if (!s) {
        null();
        return;
    }
    separate();
    writeString(s);
}

void JsonWriter::writeString(const char* s) {
    std::fputc('"', out_);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        switch (*p) {
        case '"': std::fputs("\\\"", out_); break;
        case '\\': std::fputs("\\\\", out_); break;
        case '\n': std::fputs("\\n", out_); break;
        case '\r': std::fputs("\\r", out_); break;
        case '\t': std::fputs("\\t", out_); break;
        default:
            if (*p < 0x20) {
                std::fprintf(out_, "\\u%04x", *p);
            } else if (*p < 0x80) {
                std::fputc(*p, out_);
            } else {
                int n = utf8SequenceLength(p);
                if (n == 0) {
                    // Not UTF-8 (text of early movies): shown as the Latin-1 character.
                    std::fprintf(out_, "\\u%04x", *p);
                } else {
                    std::fwrite(p, 1, n, out_);
                    // The loop's own increment steps over the last byte of the sequence.
                    p += n - 1;
                }
            }
        }
    }
    std::fputc('"', out_);
}

}  // namespace vexel::tools
