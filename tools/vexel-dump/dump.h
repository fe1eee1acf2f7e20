// vexel-dump: loads a movie the way the player does (through pushData in chunks) and
// prints what the engine made of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexel {
class MovieStream;
class Player;
}  // namespace vexel

namespace vexel::tools {

class JsonWriter;

struct DumpOptions {
    std::string path;
    bool json = false;
    int32_t chunk = 1024;
};

// Reads the whole file; false with a reason when it cannot be read.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason);
// Feeds the bytes to level 0 in chunks, then runs the root timeline to its end so that every
// definition is in the dictionary. Returns a reason when the bytes are not a movie.
bool loadMovie(Player& player, const std::vector<uint8_t>& bytes, int32_t chunk,
               std::string& reason);

void printText(const MovieStream& s);
void printJson(JsonWriter& out, const MovieStream& s);

}  // namespace vexel::tools
