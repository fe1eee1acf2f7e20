// A small streaming JSON writer for the tools' machine-readable output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vexel::tools {

class JsonWriter {
public:
    explicit JsonWriter(FILE* out) : out_(out) {}

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void key(const char* name);
    void value(int64_t v);
    void value(double v);  // a number that is not finite writes null
    void value(bool v);
    void value(const char* s);  // null writes null
    void null();

    template <class T>
    void field(const char* name, T v) {
        key(name);
        value(v);
    }
    void field(const char* name, int v) { field(name, static_cast<int64_t>(v)); }
    void field(const char* name, uint32_t v) { field(name, static_cast<int64_t>(v)); }

private:
    void open(char c);
    void close(char c);
    void separate();
    void writeString(const char* s);

    FILE* out_;
    std::vector<bool> first_;  // per open container: no element written yet
    bool afterKey_ = false;
};

}  // namespace vexel::tools
