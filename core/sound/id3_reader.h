// ID3 tags of MP3 files: version 1 (the last 128 bytes of a file) and versions 2.3 and 2.4
// (a tag at the start). Values come out as UTF-8 under the names the Sound object's "id3"
// property uses.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vexel {

struct Id3Tags {
    // Name and value, in the order read; a later value of a name replaces an earlier one.
    std::vector<std::pair<std::string, std::string>> fields;
    // The texts of the "COMM" frames, in order.
    std::vector<std::string> comments;

    void set(const std::string& name, const std::string& value);
    // The value of `name`, or null.
    const std::string* find(const std::string& name) const;
};

constexpr int32_t kId3v1Size = 128;

// Reads a version 1 tag from the 128 bytes at `tag`; false unless they begin with "TAG".
bool readId3v1(const uint8_t* tag, int32_t length, Id3Tags& out);

// The whole length of the version 2 tag that `data` begins with (10 + its declared size),
// or 0 when there is no acceptable header.
int32_t id3v2Length(const uint8_t* data, int32_t length);

// Reads the version 2 tag that `data` begins with; false when the header is not one of
// version 2.3 or 2.4. A malformed frame ends the reading; what was read before stays.
bool readId3v2(const uint8_t* data, int32_t length, Id3Tags& out);

}  // namespace vexel
