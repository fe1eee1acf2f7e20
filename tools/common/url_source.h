// Where the tools get a movie from: a local path, or an http, https, ftp or file URL fetched
// through the platform's fetch service and handed over chunk by chunk as it arrives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vexel::tools {

// The name that stands for standard input (a movie) or standard output (an image).
constexpr char kStandardStream[] = "-";

// True when the argument names a URL the fetch service loads rather than a plain path.
bool isFetchableUrl(const std::string& arg);

// Takes one piece; false when no more is wanted (the movie is complete, or refused).
using ChunkSink = std::function<bool(const uint8_t*, int32_t)>;

// Calls `chunk` for every piece of the movie in arrival order, until it wants no more. A
// local path, or "-" for standard input, is read in 65536-byte pieces. Returns false with a
// one-line reason when the source cannot be read as far as wanted (what arrived before a
// failure has been delivered); network failures give the network's own reason.
bool readSource(const std::string& source, const ChunkSink& chunk, std::string& reason);

}  // namespace vexel::tools
