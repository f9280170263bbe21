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

# Includes follow the layers. A target compiles against the include root of its own folder and the roots of
# the libraries it links, and nothing else: the repository root is on no include path, so an include that
# runs upward (platform to player, player to display, loading to replay, replay to output, ...) names a
# header the compiler cannot find. A folder's root is build/include/<folder>, holding links to that one
# folder's headers under the folder's own path, so that every include keeps its spelling from the
# repository root ("player/loading/module.h"). Programs, tools and tests see what they link; tests,
# benchmarks and fuzz targets also see tests/ for the shared fixtures.

# quarn_include_folders(<target> <PUBLIC|PRIVATE|INTERFACE> <folder>...): <target> sees the headers of each
# folder (a path from the repository root; "tests" brings in everything below it).
function(quarn_include_folders target scope)
    foreach(folder ${ARGN})
        string(REPLACE "/" "." key "${folder}")
        set(root "${PROJECT_BINARY_DIR}/include/${key}")
        set(linked "${root}/${folder}")
        if(folder STREQUAL "tests")
            if(NOT EXISTS "${linked}")
                file(MAKE_DIRECTORY "${root}")
                file(CREATE_LINK "${PROJECT_SOURCE_DIR}/tests" "${linked}" SYMBOLIC)
            endif()
        else()
            file(MAKE_DIRECTORY "${linked}")
            file(GLOB links "${linked}/*.h")
            foreach(link ${links})
                if(NOT EXISTS "${link}") # its header is gone
                    file(REMOVE "${link}")
                endif()
            endforeach()
            file(GLOB headers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.h")
            foreach(header ${headers})
                get_filename_component(name "${header}" NAME)
                if(NOT EXISTS "${linked}/${name}")
                    file(CREATE_LINK "${header}" "${linked}/${name}" SYMBOLIC)
                endif()
            endforeach()
        endif()
        target_include_directories(${target} ${scope} "${root}")
    endforeach()
endfunction()

# The calling folder's path from the repository root.
function(quarn_current_folder out)
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# quarn_library(<name> [LIBS <targets>...]): a static library of every .cpp in the calling folder, seeing
# that folder's headers and those of what it links.
function(quarn_library name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    add_library(${name} STATIC ${sources})
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
    quarn_current_folder(folder)
    quarn_include_folders(${name} PUBLIC "${folder}")
    if(ARG_LIBS)
        target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    endif()
endfunction()

# quarn_library_on(<library> <name> LIBS <targets>...): the sources of <library> once more as <name>, linked
# with other libraries (the same layer on another platform back end).
function(quarn_library_on library name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    get_target_property(sources ${library} SOURCES)
    get_target_property(source_dir ${library} SOURCE_DIR)
    list(TRANSFORM sources PREPEND "${source_dir}/" REGEX "^[^/]")
    add_library(${name} STATIC ${sources})
    get_target_property(includes ${library} INCLUDE_DIRECTORIES)
    target_include_directories(${name} PUBLIC ${includes})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# quarn_gtest(<name> SOURCES <files>... [LIBS <targets>...] [LABELS <labels>...]): a GoogleTest executable
# whose tests CTest discovers before running them.
function(quarn_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    quarn_include_folders(${name} PRIVATE tests)
    # Runs through env: gtest_discover_tests would split a multi-entry ENVIRONMENT property.
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR /usr/bin/env SDL_AUDIODRIVER=dummy
        QUARN_BUILD_DIR=${PROJECT_BINARY_DIR} QUARN_SOURCE_DIR=${PROJECT_SOURCE_DIR})
    if(ARG_LABELS)
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
    else()
            gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
    endif()
endfunction()
