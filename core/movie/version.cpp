/*
 * Defines the version text, whose leading 7 matches kVersionMajor.
 */
#include "core/movie/version.h"

namespace vexel {

const char* const kVersionText = "7,0,0,0";

}  // namespace vexel
