// The desktop files of host/desktop, built into the program so that a copy run from a
// build folder can register itself with exactly what an installation would put in place.
#pragma once

namespace vexel::shell {

// The desktop entry with "@VEXEL_EXEC@" and "@VEXEL_ICON@" still to fill in.
extern const char kDesktopEntryTemplate[];
// The shared-mime-info package of the movie type.
extern const char kMimePackageText[];
// The scalable application icon.
extern const char kIconSvgText[];

}  // namespace vexel::shell
