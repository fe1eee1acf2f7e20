// The error manager every use of the JPEG library goes through: the library calls
// error_exit on any fatal error, and jumping back turns it into a failure the caller
// returns; warnings and traces are dropped, as nothing is logged.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace vexel {

struct JpegErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf resume;
};

inline void jpegTrapError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrorTrap*>(info->err)->resume, 1);
}

inline void jpegDropMessage(j_common_ptr) {}

// Binds the trap as the error manager of `info`; the caller then does setjmp(trap.resume).
inline jpeg_error_mgr* installJpegTrap(JpegErrorTrap& trap) {
    jpeg_error_mgr* manager = jpeg_std_error(&trap.manager);
    manager->error_exit = jpegTrapError;
    manager->output_message = jpegDropMessage;
    return manager;
}

}  // namespace vexel
