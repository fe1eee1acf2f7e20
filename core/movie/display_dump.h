// Walks the stage for tools: every instance with its depth, character, kind, unique id,
// name, ratio, clip depth, placement block, clip frame and children, as indented text.
#pragma once

#include <string>

#include "core/movie/display_list.h"

namespace vexel {

// Visits every instance below `parent` in display order, depth-first; `level` is the
// nesting level below the parent (0 for its children).
template <class F>
void visitDisplayTree(const DisplayObject& parent, F&& visit, int level = 0) {
    for (const DisplayObject* c = parent.firstChild; c != nullptr; c = c->nextSibling) {
        visit(*c, level);
        visitDisplayTree(*c, visit, level + 1);
    }
}

// One line per instance, children indented by two spaces per level.
std::string dumpDisplayList(const DisplayList& list);
std::string describeObject(const DisplayObject& object);

}  // namespace vexel
