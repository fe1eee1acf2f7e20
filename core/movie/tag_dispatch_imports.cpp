// Export and import of characters between movies. An importing movie is blocked until its
// library has loaded; then the imported names become placeholders in its dictionary.
#include "core/movie/action_queue.h"
#include "core/movie/control_tags.h"
#include "core/movie/movie_stream.h"
#include "core/movie/display_list.h"
#include "core/movie/stream_owner.h"
#include "core/movie/tag_dispatch.h"
#include "core/movie/tag_dispatch_p.h"
#include "core/base/tag_reader.h"

namespace vexel {

namespace {

// Moves the stream's queued actions aside (or back), keeping the order of both groups.
void holdActions(MovieStream& stream) {
    DisplayList& stage = stream.owner->stageList();
    for (int q = 0; q < kQueueCount; ++q) {
        ActionQueue& queue = stage.queues[q];
        ActionEntry entry;
        // The count is taken before the loop, so entries pushed back onto the same queue are not
        // popped again and both groups keep their order. With A1 B1 A2 queued and A belonging to
        // this stream, A1 and A2 go to heldActions and B1 stays.
        for (int32_t n = queue.size(); n > 0 && queue.pop(entry); --n) {
            bool mine = entry.target != nullptr && entry.target->ownerStream == &stream;
            if (!(mine ? stream.heldActions[q] : queue).push(entry)) break;
        }
    }
}

void releaseActions(MovieStream& stream) {
    DisplayList& stage = stream.owner->stageList();
    // Held entries go behind whatever other movies queued in the meantime.
    for (int q = 0; q < kQueueCount; ++q) {
        ActionEntry entry;
        while (stream.heldActions[q].pop(entry)) stage.queues[q].push(entry);
    }
}

// Queues every init-actions tag of the library, in file order, once per importing movie.
void queueLibraryInitActions(MovieStream& stream, MovieStream& library) {
    if (stream.dictionary.initActionsQueued(&library)) return;
    // Marked before the walk; when the mark cannot be recorded nothing is queued, so a later
    // import cannot queue the same actions twice.
    if (!stream.dictionary.markInitActionsQueued(&library)) return;
    TagReader r(library.data, library.firstTagPos, library.bytesLoaded, library.version);
    for (int code = r.nextTag(library.bytesLoaded); code > 0; code = r.nextTag(library.bytesLoaded)) {
        // The first two bytes of the tag body are skipped, and a body shorter than that is passed
        // over.
        if (code == kTagInitActions && r.tagEnd - r.pos >= 2)
            queueInitActions(library, r.data + r.pos + 2, r.tagEnd - r.pos - 2);
        r.pos = r.tagEnd;
    }
}

void importOne(MovieStream& stream, MovieStream& library, uint16_t id, const char* name) {
    // An id the movie already defines wins over the import.
    if (stream.dictionary.findOwn(id) != nullptr) return;
    Character* exported = library.dictionary.findExport(name);
    if (exported == nullptr) return;
    Character* c = stream.dictionary.defineCharacter(id, &stream);
    if (c == nullptr) return;
    c->kind = kKindImport;
    c->tagCode = kTagImportAssets;
    // The placeholder refers to the library's dictionary and id; the character itself is not
    // copied.
    c->import.source = &library.dictionary;
    c->import.sourceId = exported->id;
    // From version 6 the first name that resolves also queues the library's init actions, and the
    // name is exported again so that a third movie can import it from here.
    if (stream.version >= 6) {
        queueLibraryInitActions(stream, library);
        stream.dictionary.exportCharacter(name, c);
    }
}

void resolveFrom(MovieStream& stream, MovieStream& library) {
    CharacterDictionary& dict = stream.dictionary;
    TagReader r(dict.pendingImportTag, 0, dict.pendingImportLength, stream.version);
    // The saved tag starts at its URL, which importAssets has already used.
    r.skipString();
    uint16_t count = r.readU16();
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t id = r.readU16();
        const char* name = r.readString();
        if (r.overrun || name == nullptr) break;
        importOne(stream, library, id, name);
    }
}

}  // namespace

void exportAssets(MovieStream& stream, TagReader& r) {
    uint16_t count = r.readU16();
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t id = r.readU16();
        const char* name = r.readString();
        if (r.overrun || name == nullptr) return;
        // Ids without a character are passed over. A tag cut short keeps the exports made before
        // the cut.
        if (Character* c = stream.dictionary.findOwn(id)) stream.dictionary.exportCharacter(name, c);
    }
}

void importAssets(MovieStream& stream, TagReader& r) {
    StreamOwner* owner = stream.owner;
    int32_t bodyStart = r.pos;
    const char* url = r.readString();
    if (owner == nullptr || url == nullptr || url[0] == 0) return;
    MovieStream* library = owner->importLibrary(stream, url);
    // A movie importing from itself would wait for its own loading to end.
    if (library == nullptr || library == &stream) return;
    CharacterDictionary& dict = stream.dictionary;
    // Only a pointer into the movie data is kept, from the URL on, so that data must stay in place
    // until resolveFrom has read it.
    dict.pendingImportTag = r.data + bodyStart;
    dict.pendingImportLength = r.tagEnd - bodyStart;
    dict.pendingImportLevel = library->levelNumber;
    holdActions(stream);
    // With a library already loaded the block is lifted within this call.
    if (library->loaded) resolvePendingImport(stream);
}

// Returns true when nothing is pending or the import has just been resolved, false while the
// library is still absent or loading; it can be called repeatedly.
bool resolvePendingImport(MovieStream& stream) {
    CharacterDictionary& dict = stream.dictionary;
    if (dict.pendingImportLevel < 0) return true;
    StreamOwner* owner = stream.owner;
    MovieStream* library = owner != nullptr ? owner->findLibraryByLevel(dict.pendingImportLevel) : nullptr;
    if (library == nullptr || !library->loaded) return false;
    // The held actions return before resolveFrom can queue the library's init actions.
    releaseActions(stream);
    resolveFrom(stream, *library);
    // Cleared last, because resolveFrom reads the saved tag and its length.
    dict.pendingImportLevel = -1;
    dict.pendingImportTag = nullptr;
    dict.pendingImportLength = 0;
    return true;
}

}  // namespace vexel
