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

// Loads a path or URL into level 0 in chunks, then runs the root timeline to its end so that
// every definition is in the dictionary. Returns a reason when the source cannot be read or
// is not a movie.
bool loadMovie(Player& player, const std::string& source, int32_t chunk, std::string& reason);

void printText(const MovieStream& s);
void printJson(JsonWriter& out, const MovieStream& s);

}  // namespace vexel::tools
