// What the tools share about feeding a movie to a stream: pieces go in as the projector
// hands them over, the feed ends once the stream is complete or has refused the movie, and
// a refusal is told in the same words by every tool.
#pragma once

#include <cstdint>
#include <string>

#include "core/movie/movie_stream.h"

namespace vexel::tools {

// Pushes `count` bytes in `step`-byte parts, updating progress after each; false once the
// stream wants no more (complete or refused).
bool feedMovie(MovieStream& stream, const uint8_t* bytes, int32_t count, int32_t step);
// Why the stream refused what it was given (header missing, bad or too long).
std::string refusedReason(const MovieStream& stream);

}  // namespace vexel::tools
