// vexel-dump: loads a movie the way the player does (through pushData in chunks) and
// prints what the engine made of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexel {
class HeadlessHost;
class MovieStream;
class Player;
}  // namespace vexel

namespace vexel::tools {

class JsonWriter;

struct DumpOptions {
    std::string path;
    bool json = false;
    int32_t chunk = 1024;
    // Play frame by frame (or jump to `seek` frames) and print the display list each time.
    bool frames = false;
    std::vector<int32_t> seek;
    int32_t maxFrames = -1;  // -1: one pass through the root timeline (--run: 1000 frames)
    // Disassemble every action list; or play headlessly printing only traced strings.
    bool actions = false;
    bool compiled = false;  // with actions: functions in their compiled form
    bool run = false;
};

// Loads a path or URL into level 0 in chunks, then runs the root timeline to its end so that
// every definition is in the dictionary. Returns a reason when the source cannot be read or
// is not a movie.
// With `toEnd` false the movie stays at frame 0, as the player shows it after loading.
bool loadMovie(Player& player, const std::string& source, int32_t chunk, bool toEnd,
               std::string& reason);

void printText(const MovieStream& s);
void printJson(JsonWriter& out, const MovieStream& s);
// Every action list of the movie (frame actions, init actions), disassembled.
void printActions(const MovieStream& s, bool compiled);
// Plays the loaded movie until its root timeline stops or `maxFrames` frames (default 1000)
// have been shown; the host prints what the scripts trace.
void runTraced(Player& player, HeadlessHost& host, int32_t maxFrames);
// The "frames" member (json) or text blocks: the display list after each frame or jump.
void printFrames(JsonWriter* json, Player& player, HeadlessHost& host, const DumpOptions& opt);

}  // namespace vexel::tools
