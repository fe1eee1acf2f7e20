// Movies for the timeline and frame-driver tests: tiny shapes, sprites and frame actions
// whose first byte is a marker, played through a player on the headless host.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/movie/player.h"
#include "host/headless/headless_host.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"

namespace vexel::testing {

using writer::MovieWriter;

// A shape with no styles and no edges, only its bounds.
inline void defineShape(MovieWriter& out, uint16_t id, const Rect& bounds = Rect::make(0, 400, 0, 400)) {
    writer::ByteWriter w;
    w.u16(id);
    w.rect(bounds);
    w.u8(0);
    w.u8(0);
    w.u8(0);
    w.u8(0);
    out.tag(2, w);
}

// A sprite whose own tags are those of `content` (an end tag is added).
inline void defineSprite(MovieWriter& out, uint16_t id, MovieWriter& content, int frameCount = -1) {
    content.end();
    writer::ByteWriter w;
    w.u16(id);
    w.u16(uint32_t(frameCount >= 0 ? frameCount : content.framesWritten()));
    w.bytes(content.tags());
    out.tag(39, w, true);
}

// Frame actions whose first byte names them.
inline void marker(MovieWriter& out, uint8_t id) { writer::frameActions(out, {id, 0}); }

inline void place(MovieWriter& out, uint16_t id, uint16_t depth, const char* name = nullptr, int32_t tx = 0) {
    Matrix m;
    m.tx = tx;
    writer::Place2 p;
    p.depth = depth;
    p.characterId = id;
    p.matrix = &m;
    p.name = name;
    writer::placeObject2(out, p);
}

inline void moveTo(MovieWriter& out, uint16_t depth, int32_t tx) {
    Matrix m;
    m.tx = tx;
    writer::Place2 p;
    p.depth = depth;
    p.move = true;
    p.matrix = &m;
    writer::placeObject2(out, p);
}

// Queued actions go to the frame driver's recorder, so tests read what would have run.
class PlayerHarness : public ::testing::Test {
protected:
    PlayerHarness() { player.frameDriver.actions = &player.frameDriver.recorder; }

    void load(const std::vector<uint8_t>& bytes) {
        player.level0.load(bytes.data(), int32_t(bytes.size()));
    }
    // Marker bytes of the actions recorded so far, in running order.
    std::string markers() const {
        std::string out;
        const ActionRecorder& r = player.frameDriver.recorder;
        for (int i = 0; i < r.count; ++i)
            if (r.records[i].entry.actions != nullptr) out += char('0' + r.records[i].entry.actions[0]);
        return out;
    }
    void clearRecords() { player.frameDriver.recorder.clear(); }
    DisplayObject* level0Root() { return player.level0.rootInstance; }
    DisplayObject* at(DisplayObject* parent, int32_t depth) {
        return player.frameDriver.stage.findChild(parent, depth);
    }
    // Advances the stage one frame through the timer.
    void frame() { driver.advanceFrames(1); }

    HeadlessHost host;
    Player player{&host};
    HeadlessDriver driver{host, player};
};

}  // namespace vexel::testing
