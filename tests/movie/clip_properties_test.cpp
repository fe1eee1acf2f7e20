// Clip properties as scripts see them: the table by index and by name in any case, units,
// read-only entries, version differences and precision of repeated transform changes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

#include "core/script/conversions.h"
#include "tests/movie/clip_test_support.h"

namespace vexel {
namespace {

using testing::ClipRig;
using testing::nestedClipMovie;
using testing::traceMember;
using testing::traceVariable;

// The position in this table is the index that the tests push for getProperty, so entries must
// stay in index order. The loops below run to a literal 22 and have to change with the length of
// the table.
const char* const kNames[] = {
    "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha", "_visible",
    "_width", "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url",
    "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse"};

// Each call builds its own rig, so clip state does not leak between calls. The script sits in the
// first frame and runs while the movie loads, so its traces are complete without advancing any
// frame.
std::vector<std::string> run(int version, const std::string& script) {
    ClipRig rig;
    rig.load(nestedClipMovie(version, script));
    return rig.host.traces;
}

// Every entry reads the same by its index and by its name in lower, upper and mixed case.
TEST(ClipProperties, IndexAndEveryCaseSpellingAgree) {
    for (int version : {6, 7}) {
        std::string script;
        for (int i = 0; i < 22; ++i) {
            std::string upper = kNames[i], mixed = kNames[i];
            for (size_t k = 0; k < upper.size(); ++k) {
                upper[k] = char(std::toupper(upper[k]));
                // Odd positions take the upper-case letter, so "_name" becomes "_NaMe".
                if (k % 2) mixed[k] = upper[k];
            }
            // Each property writes four traces in a row: by index, then lower, upper and mixed
            // case. Property i therefore owns slots i * 4 to i * 4 + 3, and _totalframes at index
            // 5 starts at slot 20.
            script += "push \"a\", " + std::to_string(i) + "\ngetProperty\ntrace\n";
            for (const std::string& n : {std::string(kNames[i]), upper, mixed}) script += traceMember("a", n);
        }
        std::vector<std::string> t = run(version, script);
        // The count has to be fatal, because the checks below index into the traces and one
        // missing trace would shift every later slot.
        ASSERT_EQ(t.size(), 22u * 4) << version;
        for (int i = 0; i < 22; ++i) {
            for (int k = 1; k < 4; ++k) EXPECT_EQ(t[i * 4 + k], t[i * 4]) << kNames[i] << " v" << version;
        }
        // Agreement alone would also hold if every read gave undefined, so a few entries are
        // pinned to values known from the nested movie.
        EXPECT_EQ(t[4 * 4], "1") << "_currentframe";
        EXPECT_EQ(t[5 * 4], "3") << "_totalframes";
        EXPECT_EQ(t[11 * 4], "/a") << "_target";
        EXPECT_EQ(t[13 * 4], "a") << "_name";
        EXPECT_EQ(t[19 * 4], "HIGH") << "_quality";
    }
}

// The script is a borrowed pointer, so the string it comes from must outlive the case. SetRules
// keeps its strings as locals declared before the table.
struct SetCase {
    const char* what;
    int version;
    const char* script;
    const char* expected;  // traces joined with '|'
};

// The value goes into the assembler text as it stands: a number is passed bare, while a string
// must bring its own escaped quotes.
std::string setMember(const std::string& path, const std::string& name, const std::string& value) {
    return "push \"" + path + "\"\ngetVariable\npush \"" + name + "\", " + value + "\nsetMember\n";
}

TEST(ClipProperties, SetRules) {
    const std::string alpha = setMember("a", "_alpha", "50") + traceMember("a", "_alpha") +
                              "push \"a\", 6\ngetProperty\ntrace\n";
    // 270 - 360 gives -90, 180 is the inclusive upper end and stays, and -190 + 360 gives 170.
    const std::string rotation = setMember("a", "_rotation", "270") + traceMember("a", "_rotation") +
                                 setMember("a", "_rotation", "180") + traceMember("a", "_rotation") +
                                 setMember("a", "_rotation", "-190") + traceMember("a", "_rotation");
    // The first set gives the scale a value to keep. One bad string then goes in by member name
    // and the other by index 2, so both ways of setting are covered.
    const std::string scale = setMember("a", "_xscale", "50") + setMember("a", "_xscale", "\"abc\"") +
                              traceMember("a", "_xscale") + "push \"a\", 2, \"q\"\nsetProperty\n" +
                              traceMember("a", "_xscale");
    // A pixel is 20 twips: 12.34 * 20 = 246.8 is cut to 246, which reads back as 12.3. 7.5 * 20 =
    // 150 is whole and survives unchanged.
    const std::string x = setMember("a", "_x", "12.34") + traceMember("a", "_x") +
                          "push \"a\", 1, \"7.5\"\nsetProperty\npush \"a\", 1\ngetProperty\ntrace\n";
    // Index 22 is one past the last entry: setting it has no effect and reading it gives
    // undefined.
    const std::string readOnly = setMember("a", "_currentframe", "3") + traceMember("a", "_currentframe") +
                                 "push \"a\", 11, \"x\"\nsetProperty\n" + traceMember("a", "_target") +
                                 "push \"a\", 22, 5\nsetProperty\npush \"a\", 22\ngetProperty\ntypeOf\ntrace\n";
    const std::string visible = setMember("a", "_visible", "0") + traceMember("a", "_visible") +
                                setMember("a", "_visible", "\"zz\"") + traceMember("a", "_visible");
    const std::string rename = setMember("a.b", "_name", "\"c\"") + traceMember("a.c", "_target") +
                               "push \"a.b\"\ngetVariable\ntypeOf\ntrace\n";
    const std::string quality = setMember("a", "_quality", "\"low\"") + traceMember("a", "_highquality") +
                                setMember("a", "_highquality", "2") + traceMember("a", "_quality");
    // The clip is 100 x 50 pixels, so a width of 200 means an x scale of 200 percent, and the
    // height stays at 50.
    const std::string size = setMember("a", "_width", "200") + traceMember("a", "_width") +
                             traceMember("a", "_xscale") + traceMember("a", "_height");
    const std::string rotatedWidth = setMember("a", "_rotation", "90") + traceMember("a", "_width") +
                                     traceMember("a", "_height");
    const SetCase cases[] = {
        {"alpha 50 is 128 in 8.8 and reads back 50", 6, alpha.c_str(), "50|50"},
        {"rotation moves into -180..180", 6, rotation.c_str(), "-90|180|170"},
        {"a scale that does not convert is ignored", 6, scale.c_str(), "50|50"},
        {"x is truncated to whole twips", 6, x.c_str(), "12.3|7.5"},
        {"read-only and unknown entries ignore sets", 6, readOnly.c_str(), "1|/a|undefined"},
        {"visible takes a number; a string that is not one leaves it", 6, visible.c_str(), "false|false"},
        {"a renamed clip answers to its new name only", 6, rename.c_str(), "/a/c|undefined"},
        {"quality names and the high-quality number", 6, quality.c_str(), "0|BEST"},
        {"width sets the x scale", 6, size.c_str(), "200|200|50"},
        {"width of a rotated clip is its height before", 6, rotatedWidth.c_str(), "50|100"},
    };
    // A new rig for each case keeps one script's changes out of the next case's starting state.
    for (const SetCase& c : cases) {
        ClipRig rig;
        rig.load(nestedClipMovie(c.version, c.script));
        EXPECT_EQ(rig.joined(), c.expected) << c.what;
    }
}

TEST(ClipProperties, NameOfAnUnnamedClipByVersion) {
    for (int version : {5, 6}) {
        writer::MovieWriter m({.version = version});
        testing::writeNestedClips(m, version);
        writer::placeObject2(m, {.depth = 1, .characterId = 3, .version = version});
        // The unnamed clip gets a generated name; clear it the way a script cannot, by
        // reaching the clip through its depth in the display list after the first frame.
        m.showFrame();
        ClipRig rig;
        rig.load(m.finish());
        DisplayObject* clip = rig.player.level0.rootInstance->firstChild;
        ASSERT_NE(clip, nullptr);
        clip->nameAtom = nullptr;
        ScriptValue name;
        // No script is running at this point, so the version that decides between undefined and an
        // empty string has to be set by hand before the read.
        rig.player.scripts.interpreter.setRunningVersion(version, false);
        rig.player.scripts.getPropertyByIndex(clip, kPropName, name);
        if (version == 5) EXPECT_TRUE(name.isUndefined());
        else EXPECT_EQ(toString(rig.player.scripts.interpreter, name), "");
    }
}

// A thousand small script changes keep the cached doubles exact where the 16.16 matrix
// alone would drift.
TEST(ClipProperties, ScaleAndRotationRoundTripsKeepPrecision) {
    // The label sits after the assignment, so the jump back does not reset the counter.
    std::string script = "push \"i\", 0\nsetVariable\nLl:\n";
    for (const char* p : {"_xscale", "_rotation"}) {
        // Each pass reads the property back, adds 0.1 and stores the sum, so any rounding in the
        // stored value would add up over the passes.
        script += "push \"a\"\ngetVariable\npush \"" + std::string(p) + "\", \"a\"\ngetVariable\npush \"" +
                  p + "\"\ngetMember\npush 0.1\nadd\nsetMember\n";
    }
    script += "push \"i\", \"i\"\ngetVariable\nincrement\nsetVariable\n"
              "push \"i\"\ngetVariable\npush 1000\ntypedLess\nbranchIfTrue Ll\n" +
              traceMember("a", "_xscale") + traceMember("a", "_rotation");
    std::vector<std::string> t = run(6, script);
    ASSERT_EQ(t.size(), 2u);
    // 1000 steps of 0.1 add 100: the scale goes from 100 to 200 and the rotation from 0 to 100,
    // short of the wrap at 180. One step of a 16.16 number is about 0.000015, far coarser than
    // this tolerance.
    EXPECT_NEAR(std::atof(t[0].c_str()), 200, 1e-9);
    EXPECT_NEAR(std::atof(t[1].c_str()), 100, 1e-9);
}

}  // namespace
}  // namespace vexel
