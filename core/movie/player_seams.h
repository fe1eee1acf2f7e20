// The seams through which the loading, security and script work plug into the player. An
// unset seam means the default: no library transfer is started, every import is allowed and
// no shutdown page is requested.
#pragma once

#include <cstdint>

namespace vexel {

class MovieStream;

// Starts the transfer of a new library stream (the loading work fills it).
class LibraryLoader {
public:
    virtual ~LibraryLoader() = default;
    virtual void startLibrary(MovieStream& library) = 0;
};

// Decides whether a movie may import characters from a URL (the security work fills it).
class ImportPolicy {
public:
    virtual ~ImportPolicy() = default;
    virtual bool importAllowed(const MovieStream& importer, const char* url) = 0;
};

// The page of `System.shutdownURL`, which the host requests as it shuts down (the script
// work fills it).
class ShutdownPage {
public:
    virtual ~ShutdownPage() = default;
    // Writes a zero-terminated URL of at most `capacity` bytes; false when none is set.
    virtual bool shutdownUrl(char* out, int32_t capacity) = 0;
};

}  // namespace vexel
