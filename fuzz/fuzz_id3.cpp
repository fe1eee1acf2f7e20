// Reads arbitrary bytes as an ID3 version 2 tag and their last 128 bytes as a version 1 tag.
#include <cstdint>

#include "core/sound/id3_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vexel::Id3Tags tags;
    vexel::readId3v2(data, int32_t(size), tags);
    if (size >= size_t(vexel::kId3v1Size)) vexel::readId3v1(data + size - vexel::kId3v1Size, vexel::kId3v1Size, tags);
    return 0;
}
