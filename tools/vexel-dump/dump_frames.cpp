// vexel-dump --frames / --seek: plays the movie on the headless host and prints the display
// list of the root movie after each frame, or after each jump.
#include <cstdio>

#include "core/movie/display_dump.h"
#include "core/movie/movie_stream.h"
#include "core/movie/player.h"
#include "core/movie/tag_names.h"
#include "core/movie/timeline.h"
#include "core/script/conversions.h"
#include "core/script/script_object.h"
#include "host/headless/headless_host.h"
#include "tools/vexel-dump/dump.h"
#include "tools/vexel-dump/json_writer.h"

namespace vexel::tools {

namespace {

// A clip's own current frame; -1 for instances that run no timeline of their own.
int32_t ownFrame(const DisplayObject& o) {
    // A non-null timeline is not enough: it must name this very object as its rootInstance,
    // otherwise the frame belongs to another instance and -1 is returned.
    return o.timeline != nullptr && o.timeline->rootInstance == &o ? o.timeline->currentFrame : -1;
}

void printColorTransform(JsonWriter& out, const ColorTransform& c) {
    out.beginObject();
    out.field("flags", c.flags);
    out.field("aMult", int(c.aMult));
    out.field("aAdd", int(c.aAdd));
    out.field("rMult", int(c.rMult));
    out.field("rAdd", int(c.rAdd));
    out.field("gMult", int(c.gMult));
    out.field("gAdd", int(c.gAdd));
    out.field("bMult", int(c.bMult));
    out.field("bAdd", int(c.bAdd));
    out.endObject();
}

// A variable's value as text. Objects are named by their type only: their own conversion
// could run scripts while the dump reads the stage.
std::string valueText(ActionInterpreter& engine, const ScriptValue& v) {
    if (v.isObject()) return v.asObject()->isFunction() ? "[function]" : "[object]";
    return toString(engine, v);
}

// The clip's variables, oldest first: the enumerable members of its script object; nothing
// for a clip without any.
void printVariables(JsonWriter& out, const DisplayObject& o) {
    const ScriptObject* object = o.scriptObject;
    if (object == nullptr) return;
    ActionInterpreter& engine = object->engine();
    bool any = false;
    // Walks the slots through their `newer` links from the oldest one, which gives the order in
    // which the members are listed.
    for (const PropertySlot* slot = object->oldestSlot(); slot != nullptr; slot = slot->newer) {
        // Two filters apply: slots flagged kDontEnum are dropped, and so are those that isVisible
        // rejects for the engine's version, so the same clip can list different variables under
        // another version.
        if ((slot->flags & kDontEnum) || !isVisible(slot->flags, engine.version())) continue;
        // The member is opened at the first slot that passes, so a clip whose slots are all
        // filtered out gets no "variables" key rather than an empty object. The same flag decides
        // whether there is an object to close.
        if (!any) {
            out.key("variables");
            out.beginObject();
            any = true;
        }
        out.field(slot->name->text(), valueText(engine, slot->value).c_str());
    }
    if (any) out.endObject();
}

// Writes one instance and, by recursion, its whole subtree in sibling order. An id of -1 stands
// for an instance without a character, and "frame" is left out when ownFrame gives -1.
void printObjectJson(JsonWriter& out, const DisplayObject& o) {
    out.beginObject();
    out.field("depth", o.depth);
    out.field("id", o.character ? int(o.character->id) : -1);
    out.field("kind", characterKindName(o.kind));
    out.field("uid", o.uid);
    out.field("name", o.nameAtom);
    out.field("ratio", int(o.ratio));
    out.field("clipDepth", int(o.clipDepth));
    const Matrix& m = o.matrix;
    out.key("matrix");
    out.beginArray();
    for (int32_t v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) out.value(int64_t(v));
    out.endArray();
    out.key("cxform");
    printColorTransform(out, o.colorTransform);
    int32_t frame = ownFrame(o);
    if (frame >= 0) out.field("frame", frame);
    printVariables(out, o);
    out.key("children");
    out.beginArray();
    for (const DisplayObject* c = o.firstChild; c; c = c->nextSibling) printObjectJson(out, *c);
    out.endArray();
    out.endObject();
}

// The root is not an entry of "objects": its variables go on the frame itself and the list starts
// at its children. Without a root the JSON still has an empty "objects" array. The text form
// prints no variables.
void printFrame(JsonWriter* json, const MovieStream& s) {
    const DisplayObject* root = s.rootInstance;
    if (json) {
        json->beginObject();
        json->field("frame", s.currentFrame);
        json->field("label", s.currentLabel);
        if (root) printVariables(*json, *root);
        json->key("objects");
        json->beginArray();
        for (const DisplayObject* c = root ? root->firstChild : nullptr; c; c = c->nextSibling)
            printObjectJson(*json, *c);
        json->endArray();
        json->endObject();
        return;
    }
    std::printf("frame %d%s%s\n", s.currentFrame, s.currentLabel ? " label " : "",
                s.currentLabel ? s.currentLabel : "");
    if (!root) return;
    // The width argument pads an empty string, so an object at level 2 is indented by 2 + 4 = 6
    // spaces.
    visitDisplayTree(*root, [](const DisplayObject& o, int level) {
        std::printf("  %*s%s\n", level * 2, "", describeObject(o).c_str());
    });
}

}  // namespace

// With `json` set, the caller must have an object open, since this starts by writing a key. A
// non-empty `seek` list takes precedence, and then maxFrames has no effect.
void printFrames(JsonWriter* json, Player& player, HeadlessHost& host, const DumpOptions& opt) {
    MovieStream& s = player.level0;
    if (json) {
        json->key("frames");
        json->beginArray();
    }
    // The state before any jump or advance is printed first, so the output has one block more than
    // the jumps or advances made.
    printFrame(json, s);
    if (!opt.seek.empty()) {
        for (int32_t target : opt.seek) {
            s.gotoFrame(target);
            // The jump may leave actions queued. They run before the print, so the list shows the
            // stage after those scripts.
            player.runQueuedActions();
            printFrame(json, s);
        }
    } else {
        HeadlessDriver driver(host, player);
        int32_t limit = opt.maxFrames >= 0 ? opt.maxFrames : s.frameCount;
        // Counting starts at 1 because the block above already showed a frame: a limit of 3 gives
        // two advances and three blocks, and a limit of 0 or 1 gives just the first. A stopped
        // root timeline or an abort request ends the loop early.
        for (int32_t shown = 1; shown < limit && s.playing && !player.abortRequested(); ++shown) {
            if (driver.advanceFrames(1) != 1) break;
            printFrame(json, s);
        }
    }
    if (json) json->endArray();
}

}  // namespace vexel::tools
