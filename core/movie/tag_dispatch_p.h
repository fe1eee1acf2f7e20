// Handlers of the dispatcher shared between its source files.
#pragma once

namespace vexel {

class MovieStream;
class TagReader;

// Export (56): names characters of the stream for other movies.
void exportAssets(MovieStream& stream, TagReader& reader);
// Import (57): starts or finds the library and blocks the stream until it is resolved.
void importAssets(MovieStream& stream, TagReader& reader);

}  // namespace vexel
