// A stage for clip-script tests: a player on a headless host that records traces, and a
// movie of nested named clips around a 100 x 50 pixel rectangle:
//   _level0 -> "a" (sprite 2, three frames) -> "b" (sprite 3) -> rectangle (shape 1).
#pragma once

#include <string>
#include <vector>

#include "core/movie/player.h"
#include "host/headless/headless_host.h"
#include "tools/moviewriter/actions.h"
#include "tools/moviewriter/definitions.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"
#include "tools/moviewriter/shapes.h"

namespace vexel::testing {

class TracingHost : public HeadlessHost {
public:
    void trace(const char* text) override { traces.emplace_back(text); }
    std::vector<std::string> traces;
};

struct ClipRig {
    TracingHost host;
    Player player{&host};
    HeadlessDriver driver{host, player};

    void load(const std::vector<uint8_t>& bytes) {
        player.level0.pushData(bytes.data(), int32_t(bytes.size()));
        player.level0.updateProgress();
        player.level0.finishLoad(true, player.level0.version);
    }
    std::string joined() const {
        std::string s;
        for (const std::string& t : host.traces) s += (s.empty() ? "" : "|") + t;
        return s;
    }
};

// Shape 1, and sprites 2 ("a", three frames) and 3 ("b") as the header says; `extra` lets a
// test add its own definitions before the root's first frame.
inline void writeNestedClips(writer::MovieWriter& m, int version) {
    writer::ShapeBuilder shape(2);
    shape.setFill1(shape.addFill(writer::FillStyle::solid(makeRgba(200, 0, 0))));
    shape.rect(0, 0, 2000, 1000);
    shape.writeTag(m, 1);
    writer::MovieWriter inner({.version = version});
    writer::placeObject1(inner, 1, 1);
    inner.showFrame();
    writer::defineSprite(m, 3, inner);
    writer::MovieWriter outer({.version = version});
    writer::placeObject2(outer, {.depth = 1, .characterId = 3, .name = "b", .version = version});
    outer.showFrame();
    outer.showFrame();
    outer.showFrame();
    writer::defineSprite(m, 2, outer);
}

// A movie whose first frame places "a" and runs `script`, then stops.
inline std::vector<uint8_t> nestedClipMovie(int version, const std::string& script) {
    writer::MovieWriter m({.version = version});
    writeNestedClips(m, version);
    writer::placeObject2(m, {.depth = 1, .characterId = 2, .name = "a", .version = version});
    writer::frameActions(m, writer::actionBytes(script + "stop\n"));
    m.showFrame();
    return m.finish();
}

// Assembler text that traces the value of `name` read from the variable `path`.
inline std::string traceMember(const std::string& path, const std::string& name) {
    return "push \"" + path + "\"\ngetVariable\npush \"" + name + "\"\ngetMember\ntrace\n";
}
inline std::string traceVariable(const std::string& name) {
    return "push \"" + name + "\"\ngetVariable\ntrace\n";
}

}  // namespace vexel::testing
