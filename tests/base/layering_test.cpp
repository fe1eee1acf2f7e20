// The engine's folders depend in one direction: a file includes only its own folder or a
// folder below it, and nothing under core/ reaches the host or the tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Folders of one rank (graphics and script, text and sound) may not include each other.
const std::map<std::string, int> kRank = {
    {"base", 0}, {"host", 1}, {"graphics", 2}, {"script", 2}, {"text", 3}, {"sound", 3}, {"movie", 4},
};

// The folder under core/ that a repository path names ("" when it is not under core/).
std::string coreFolder(const std::string& path) {
    if (path.rfind("core/", 0) != 0) return "";
    const size_t end = path.find('/', 5);
    return end == std::string::npos ? "" : path.substr(5, end - 5);
}

// One message per include line of `text` (the file at repository path `path`) that breaks
// the layering.
std::vector<std::string> layeringViolations(const std::string& path, const std::string& text) {
    std::vector<std::string> found;
    const std::string from = coreFolder(path);
    const auto fromRank = kRank.find(from);
    if (fromRank == kRank.end()) {
        found.push_back(path + ": folder core/" + from + " has no place in the layers");
        return found;
    }
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const size_t at = line.find("#include \"");
        if (at == std::string::npos || line.find_first_not_of(" \t") != at) continue;
        const size_t start = at + 10;
        const std::string target = line.substr(start, line.find('"', start) - start);
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (target.rfind("core/", 0) != 0) {
            if (target.find('/') != std::string::npos)
                found.push_back(where + "reaches outside the engine: " + target);
            continue;
        }
        const std::string to = coreFolder(target);
        if (to == from) continue;
        const auto toRank = kRank.find(to);
        if (toRank == kRank.end() || toRank->second >= fromRank->second)
            found.push_back(where + "core/" + from + " may not include " + target);
    }
    return found;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Layering, EveryEngineIncludePointsDown) {
    const fs::path root = VEXEL_SOURCE_DIR;
    int files = 0;
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root / "core")) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        ++files;
        const std::string path = fs::relative(entry.path(), root).generic_string();
        for (std::string& v : layeringViolations(path, readFile(entry.path()))) found.push_back(std::move(v));
    }
    EXPECT_GT(files, 100);
    for (const std::string& v : found) ADD_FAILURE() << v;
}

// Inside the engine the player is known only to its own files (player*) and to the projector
// start-up, which opens level 0 of a player; everything else reaches it through the narrow
// interfaces below it.
bool mayIncludePlayer(const std::string& path) {
    return path.rfind("core/movie/player", 0) == 0 || path == "core/movie/projector.cpp";
}

TEST(Layering, OnlyThePlayersOwnFilesIncludeIt) {
    const fs::path root = VEXEL_SOURCE_DIR;
    for (const auto& entry : fs::recursive_directory_iterator(root / "core")) {
        if (!entry.is_regular_file()) continue;
        const std::string path = fs::relative(entry.path(), root).generic_string();
        if (mayIncludePlayer(path)) continue;
        if (readFile(entry.path()).find("#include \"core/movie/player.h\"") != std::string::npos)
            ADD_FAILURE() << path << " includes the player";
    }
    EXPECT_FALSE(mayIncludePlayer("core/movie/timeline.cpp"));
    EXPECT_TRUE(mayIncludePlayer("core/movie/player_frame.cpp"));
}

TEST(Layering, MisplacedIncludesAreNamedWithTheirLine) {
    struct Case {
        const char* path;
        const char* text;
        size_t violations;
    } cases[] = {
        {"core/graphics/a.cpp", "#include \"core/base/geometry.h\"\n#include \"core/host/host_services.h\"\n", 0},
        {"core/movie/a.cpp", "#include \"core/script/x.h\"\n#include \"core/text/y.h\"\n#include <vector>\n", 0},
        {"core/graphics/a.cpp", "// x\n#include \"core/movie/player.h\"\n", 1},
        {"core/graphics/a.cpp", "#include \"core/script/script_value.h\"\n", 1},
        {"core/text/a.cpp", "#include \"core/sound/mp3_header.h\"\n", 1},
        {"core/base/a.h", "#include \"core/host/host_services.h\"\n", 1},
        {"core/movie/a.cpp", "#include \"host/platform/x.h\"\n#include \"tools/common/y.h\"\n", 2},
        {"core/movie/a.cpp", "#include \"core/net/fetch.h\"\n", 1},
        {"core/extra/a.cpp", "", 1},
    };
    for (const Case& c : cases) {
        const auto found = layeringViolations(c.path, c.text);
        EXPECT_EQ(found.size(), c.violations) << c.path << " with " << c.text;
    }
    const auto found = layeringViolations("core/graphics/a.cpp", "// x\n#include \"core/movie/player.h\"\n");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rfind("core/graphics/a.cpp:2: ", 0), 0u) << found[0];
}

}  // namespace
