# Compiler flags shared by every target of the project.
#
# qord_target_defaults(<target>) turns the warnings on for one of our own
# targets; third-party code never goes through it.

if(QORD_SANITIZE_ADDRESS AND QORD_SANITIZE_THREAD)
  message(FATAL_ERROR "address and thread sanitizers cannot be combined")
endif()

if(QORD_SANITIZE_ADDRESS)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(QORD_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(QORD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QORD_FUZZ needs clang (CXX=clang++)")
  endif()
  # Undefined behaviour stops the run like any other report, so the fuzzer
  # keeps the input that caused it.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

function(qord_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                            -Wcast-align -Wunused -Woverloaded-virtual -Wformat=2)
  # A known g++ 12 false positive (-Wstringop-overflow / -Warray-bounds on
  # bounded copies into fixed-width fields) is silenced where it occurs, with
  # a pragma and a comment, never for a whole target.
  if(QORD_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
