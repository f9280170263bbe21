# quarn_embed(<target> <symbol> <file>): links the bytes of <file> into <target> as
#   extern "C" const unsigned char <symbol>[];  extern "C" const unsigned char <symbol>_end[];
# The program then needs no file at run time. The bytes are followed by one zero byte past <symbol>_end.
function(quarn_embed target symbol file)
    get_filename_component(absolute "${file}" ABSOLUTE)
    set(source "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S")
    if(EMSCRIPTEN)
        # WebAssembly objects want every data symbol sized; the size is taken when CMake configures, and
        # the file is a configure dependency so that a changed file re-sizes it.
        file(SIZE "${absolute}" size)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${absolute}")
        file(WRITE "${source}.in"
            "    .section .rodata.${symbol},\"\",@\n"
            "    .globl ${symbol}\n"
            "    .globl ${symbol}_end\n"
            "    .p2align 4\n"
            "${symbol}:\n"
            "    .incbin \"${absolute}\"\n"
            "    .size ${symbol}, ${size}\n"
            "${symbol}_end:\n"
            "    .byte 0\n"
            "    .size ${symbol}_end, 1\n")
    else()
        file(WRITE "${source}.in"
            "    .section .rodata\n"
            "    .global ${symbol}\n"
            "    .global ${symbol}_end\n"
            "    .type ${symbol}, @object\n"
            "    .balign 16\n"
            "${symbol}:\n"
            "    .incbin \"${absolute}\"\n"
            "${symbol}_end:\n"
            "    .byte 0\n"
            "    .section .note.GNU-stack,\"\",@progbits\n")
    endif()
    configure_file("${source}.in" "${source}" COPYONLY)
    set_source_files_properties("${source}" PROPERTIES OBJECT_DEPENDS "${absolute}")
    target_sources(${target} PRIVATE "${source}")
endfunction()

# quarn_library(<name> [LIBS <targets>...]): a static library of every .cpp in the calling folder.
function(quarn_library name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    add_library(${name} STATIC ${sources})
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    if(ARG_LIBS)
        target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    endif()
endfunction()

# quarn_gtest(<name> SOURCES <files>... [LIBS <targets>...] [LABELS <labels>...]): a GoogleTest executable
# whose tests CTest discovers before running them.
function(quarn_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    # Runs through env: gtest_discover_tests would split a multi-entry ENVIRONMENT property.
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR /usr/bin/env SDL_AUDIODRIVER=dummy
        QUARN_BUILD_DIR=${PROJECT_BINARY_DIR} QUARN_SOURCE_DIR=${PROJECT_SOURCE_DIR})
    if(ARG_LABELS)
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
    else()
            gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
    endif()
endfunction()
