# Warnings and sanitizer flags shared by every target of the project.
add_library(vexel_flags INTERFACE)
target_compile_options(vexel_flags INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(VEXEL_SANITIZE)
  set(VEXEL_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(vexel_flags INTERFACE ${VEXEL_SAN_FLAGS})
  target_link_options(vexel_flags INTERFACE ${VEXEL_SAN_FLAGS})
endif()

# Fuzzing needs coverage of the whole engine, not only of the fuzz target itself.
if(VEXEL_FUZZ)
  target_compile_options(vexel_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Collects the sources of a folder, so that a new file needs no edit of the build files.
function(vexel_glob out)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${ARGN})
  set(${out} ${files} PARENT_SCOPE)
endfunction()
