// The player's command identifiers, menu texts and accelerators, kept as data so the
// window builds its menus from one table and tests can read it.
#pragma once

#include <cstddef>

namespace vexel::shell {

enum CommandId : int {
    kCmdOpen = 20002,
    kCmdExit = 20007,
    kCmdAbout = 20017,
    kCmdRewind = 20025,
    kCmdZoomOut = 20030,
    kCmdZoomIn = 20033,
    kCmdShowAll = 20034,
    kCmdQualityLow = 20035,
    kCmdQualityMedium = 20036,
    kCmdQualityHigh = 20037,
    kCmdPlay = 20039,
    kCmdStepForward = 20040,
    kCmdStepBack = 20041,
    kCmdZoomInAtPoint = 20042,
    kCmdLoop = 20043,
    kCmdAboutFromMenu = 20044,
    kCmdMovieNotLoaded = 20045,
    kCmdActualSize = 20046,
    kCmdCreateProjector = 20047,
    kCmdFullScreen = 20048,
    kCmdLeaveFullScreen = 20050,
    kCmdClose = 20051,
    kCmdPrint = 20054,
    kCmdSettings = 20058,
    kCmdCustomFirst = 20059,
    kCmdEditDelete = 57632,
    kCmdEditCopy = 57634,
    kCmdEditCut = 57635,
    kCmdEditPaste = 57637,
    kCmdEditSelectAll = 57642,
    kCmdLinkOpen = 57645,
    kCmdLinkCopy = 57647,
    // The desktop shell's own commands, numbered apart from the player's.
    kCmdStatusLine = 30001,
    kCmdRecentMenu = 30002,  // the File menu's submenu of recent movies
    kCmdRecentFirst = 30010,  // one per recent movie, newest first
    kCmdClearRecent = 30030,
};

constexpr int kSeparator = 0;

struct MenuItemEntry {
    int id;              // kSeparator for a separator line
    const char* text;    // with "&" before the mnemonic
    const char* shortcut;  // shown beside the item, in portable key-sequence text; "" none
};

struct MenuDefinition {
    const char* title;
    const MenuItemEntry* items;
    size_t count;
};

struct AcceleratorSpec {
    const char* keys;  // portable key-sequence text
    int id;
};

// The menu bar, in order.
const MenuDefinition* menuBarMenus(size_t* count);
// The context menus: standard, text-field editing, link.
const MenuDefinition& standardContextMenu();
const MenuDefinition& editContextMenu();
const MenuDefinition& linkContextMenu();
// Every accelerator, including those without a menu item.
const AcceleratorSpec* accelerators(size_t* count);

}  // namespace vexel::shell
