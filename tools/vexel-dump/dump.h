// vexel-dump: loads a movie the way the player does (through pushData in chunks) and
// prints what the engine made of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"

namespace vexel {
struct Character;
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
    bool builtin = false;   // with actions: the built-in class script instead of a movie
    bool run = false;
};

// The headless host of the dump: with `collected` set, traced strings are kept there
// instead of being printed, so --run --json can list them.
class DumpHost : public HeadlessHost {
public:
    void trace(const char* text) override;
    std::vector<std::string>* collected = nullptr;
};

// Loads a path or URL into level 0 in chunks, then runs the root timeline to its end so that
// every definition is in the dictionary. Returns a reason when the source cannot be read or
// is not a movie.
// With `toEnd` false the movie stays at frame 0, as the player shows it after loading.
bool loadMovie(Player& player, const std::string& source, int32_t chunk, bool toEnd,
               std::string& reason);

// "" for a movie whose bytes all arrived; otherwise how much of it is missing.
std::string truncationReason(const MovieStream& s);
// What the engine's framesLoaded value says, and the complete frames counted in the bytes.
const char* framesLoadedMeaning(const MovieStream& s);
int32_t completeFrames(const MovieStream& s);

void printText(const MovieStream& s);
// The font or static text details of a character line (nothing for other kinds).
void printTextCharacter(const Character& c);
void printTextCharacterJson(JsonWriter& out, const Character& c);
void printJson(JsonWriter& out, const MovieStream& s);
// The built-in class script, disassembled (as text or one JSON object).
void printBuiltinScript(bool json);
// Every action list of the movie (frame actions, init actions), disassembled; with
// `json` as an "actionLists" member of the current object.
void printActions(const MovieStream& s, bool compiled, JsonWriter* json);
// Plays the loaded movie until its root timeline stops or `maxFrames` frames (default 1000)
// have been shown; the host prints what the scripts trace.
void runTraced(Player& player, HeadlessHost& host, int32_t maxFrames);
// The "frames" member (json) or text blocks: the display list after each frame or jump.
void printFrames(JsonWriter* json, Player& player, HeadlessHost& host, const DumpOptions& opt);

}  // namespace vexel::tools
