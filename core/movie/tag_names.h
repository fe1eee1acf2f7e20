#pragma once

namespace vexel {

// A readable name for a tag code, for dumps; "unknown" for codes the engine skips.
const char* tagName(int code);
// A readable name for a character kind.
const char* characterKindName(int kind);

}  // namespace vexel
