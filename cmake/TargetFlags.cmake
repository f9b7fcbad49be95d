# SPDX-License-Identifier: MIT
# Flags given per target, through interface libraries that a target links:
#   program_flags   the shipped programs and their core: warnings, hardening, size
#   test_flags      tests and helpers: warnings
# Both carry the sanitizers a build asks for (SANITIZE) and -Werror (WERROR).

option(WERROR "Treat compiler warnings as errors" OFF)
set(SANITIZE "" CACHE STRING "Sanitizers for every target, as -fsanitize takes them (address,undefined)")

add_library(test_flags INTERFACE)
target_compile_options(test_flags INTERFACE $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra>
                                            $<$<AND:$<BOOL:${WERROR}>,$<COMPILE_LANGUAGE:C,CXX>>:-Werror>)
if(SANITIZE)
    # Linking takes the runtimes only: libFuzzer's comes with each fuzz target.
    string(REPLACE "fuzzer-no-link" "" linkSanitizers "${SANITIZE}")
    string(REGEX REPLACE "^,|,$" "" linkSanitizers "${linkSanitizers}")
    string(REPLACE ",," "," linkSanitizers "${linkSanitizers}")
    target_compile_options(test_flags INTERFACE -fsanitize=${SANITIZE} -fno-sanitize-recover=all
                                                -fno-omit-frame-pointer)
    target_link_options(test_flags INTERFACE -fsanitize=${linkSanitizers})
endif()

add_library(program_flags INTERFACE)
target_link_libraries(program_flags INTERFACE test_flags)
target_compile_options(program_flags INTERFACE $<$<COMPILE_LANGUAGE:C,CXX>:-ffunction-sections -fdata-sections>)
if(WIN32)
    target_link_options(program_flags INTERFACE -Wl,--gc-sections -s)
    # ASLR and DEP, and the Windows version, said outright rather than left to the
    # linker's defaults, which older binutils do not share.
    target_link_options(program_flags INTERFACE -Wl,--dynamicbase -Wl,--nxcompat -Wl,--major-os-version,6
                        -Wl,--minor-os-version,1 -Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,1)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        target_link_options(program_flags INTERFACE -Wl,--high-entropy-va)
    endif()
else()
    # Hardened as Debian builds its packages. _FORTIFY_SOURCE needs the optimiser,
    # and a distribution's flags or compiler may give it a level of their own: that one stays.
    # (Compilers that define it do so only when optimising.)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS -O2)
    check_cxx_source_compiles("#ifdef _FORTIFY_SOURCE\n#error\n#endif\nint main() { return 0; }" NO_FORTIFY_LEVEL_GIVEN)
    unset(CMAKE_REQUIRED_FLAGS)
    # Not beside the sanitizers, which check the same calls themselves: a fortified
    # read goes past their interceptors to the C library's checked one, and so
    # past any other library's that a test preloads (umockdev's, on Debian 13).
    if(SANITIZE)
        set(NO_FORTIFY_LEVEL_GIVEN OFF)
    endif()
    target_compile_options(program_flags INTERFACE -Wpedantic -Wconversion -fstack-protector-strong
                                                   $<$<AND:$<BOOL:${NO_FORTIFY_LEVEL_GIVEN}>,$<NOT:$<CONFIG:Debug>>>:-D_FORTIFY_SOURCE=2>)
    target_link_options(program_flags INTERFACE -Wl,--gc-sections -Wl,-z,relro -Wl,-z,now -Wl,--as-needed)
endif()
