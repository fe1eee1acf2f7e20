// Letter case of code units: the ASCII table for the leading ASCII run of a string and the
// simple one-to-one Unicode mappings of the Basic Multilingual Plane after it.
#pragma once

namespace vexel {

char16_t asciiCase(char16_t c, bool upper);
// Units without a simple one-to-one mapping come back unchanged.
char16_t unicodeCase(char16_t c, bool upper);

}  // namespace vexel
