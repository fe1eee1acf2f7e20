#include "tests/support/hostile_movies.h"

#include <string>

#include "tools/moviewriter/actions.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"

namespace vexel::testing {

namespace {

std::vector<uint8_t> scriptMovie(const std::string& actions) {
    writer::MovieWriter movie;
    writer::frameActions(movie, writer::actionBytes(actions));
    movie.showFrame();
    return movie.finish();
}

// r:3 holds a new array and r:2 counts from 0; the loop body follows.
const char* const kArrayLoopStart =
    "push 0, \"Array\"\nnewObject\nstoreRegister 3\npop\n"
    "push 0\nstoreRegister 2\npop\n"
    "Lpush:\n";
const char* const kArrayLoopEnd =
    "push 1, r:3, \"push\"\ncallMethod\npop\n"
    "push r:2\nincrement\nstoreRegister 2\npop\n"
    "jump Lpush\n";

}  // namespace

std::vector<uint8_t> stringFloodMovie() {
    // 64 units doubled 15 times.
    const std::string doubling =
        "push \"" + std::string(64, 'x') + "\"\nstoreRegister 1\npop\n"
        "push 0\nstoreRegister 2\npop\n"
        "Ldouble:\npush r:1, r:1\ntypedAdd\nstoreRegister 1\npop\n"
        "push r:2\nincrement\nstoreRegister 2\npush 15\ntypedLess\nbranchIfTrue Ldouble\n";
    return scriptMovie(doubling + kArrayLoopStart + "push r:1, r:2\ntypedAdd\n" + kArrayLoopEnd);
}

std::vector<uint8_t> pushFloodMovie() {
    return scriptMovie(std::string(kArrayLoopStart) + "push r:2\n" + kArrayLoopEnd);
}

}  // namespace vexel::testing
