# Shared helpers: one library per area, one test executable per library.

# Adds every leaf folder below DIR that holds a CMakeLists.txt. Areas are found,
# not listed, so each area owns its own build file.
function(qm_add_leaf_subdirectories dir)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS "${dir}/*/CMakeLists.txt")
    list(SORT lists)
    foreach(lst IN LISTS lists)
        get_filename_component(sub "${lst}" DIRECTORY)
        add_subdirectory("${sub}")
    endforeach()
endfunction()

# Most targets declare no Qt class: for them moc has nothing to do, and its pass (a scan of
# every source and a run of the compiler for its macros) is left out. A target keeps it when
# one of its files, or the header beside one of its sources, declares Q_OBJECT, Q_GADGET or
# Q_NAMESPACE, or when a file cannot be read yet (generated at build time).
function(qm_moc_only_where_needed target)
    get_target_property(automoc ${target} AUTOMOC)
    if(NOT automoc)
        return()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(files "")
    foreach(src IN LISTS sources)
        get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${dir}")
        list(APPEND files "${abs}")
        if(abs MATCHES "\\.cpp$")
            string(REGEX REPLACE "\\.cpp$" ".h" header "${abs}")
            if(EXISTS "${header}")
                list(APPEND files "${header}")
            endif()
        endif()
    endforeach()
    foreach(file IN LISTS files)
        if(NOT EXISTS "${file}")
            return()
        endif()
        file(STRINGS "${file}" declared REGEX "^[ \t]*(Q_OBJECT|Q_GADGET|Q_NAMESPACE)")
        if(declared)
            return()
        endif()
    endforeach()
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# Build speed: each library and test executable compiles its sources in batches (unity) over
# a precompiled header of the standard, Qt and JSON headers. One header is built per kind of
# target (which Qt layer it links, and whether it is a test) and shared by every target of that
# kind: a header per target would take a few hundred megabytes of disk each.
# Neither changes what the program does; QM_FAST_BUILD=OFF compiles file by file.
function(qm_fast_build target)
    qm_moc_only_where_needed(${target})
    if(NOT QM_FAST_BUILD)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QM_UNITY_BATCH})
    # Sources whose file-local names clash with a neighbour's compile on their own.
    get_target_property(sources ${target} SOURCES)
    foreach(src IN LISTS sources)
        get_filename_component(abs "${src}" ABSOLUTE)
        file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${abs}")
        if(rel IN_LIST QM_UNITY_ALONE)
            set_source_files_properties(${src} TARGET_DIRECTORY ${target}
                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
    # A batch includes its sources, so GCC takes their anonymous-namespace types for a header's.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    # The header is chosen once every target's libraries are known (qm_share_precompiled_headers).
    set_property(GLOBAL APPEND PROPERTY QM_PCH_TARGETS ${target})
endfunction()

# The libraries whose headers TARGET sees: its own and, through them, their public ones.
function(_qm_seen_libraries target out)
    set(seen "")
    get_target_property(queue ${target} LINK_LIBRARIES)
    while(queue)
        list(POP_FRONT queue lib)
        # Link-only entries and generator expressions carry no headers the kind depends on.
        if(NOT lib OR lib MATCHES "\\$<" OR NOT TARGET ${lib})
            continue()
        endif()
        get_target_property(real ${lib} ALIASED_TARGET)
        if(real)
            set(lib ${real})
        endif()
        if(lib IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${lib})
        get_target_property(more ${lib} INTERFACE_LINK_LIBRARIES)
        if(more)
            list(APPEND queue ${more})
        endif()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Gives every fast-built target the shared precompiled header of its kind, building one host
# target per kind that occurs. Called once, after all targets are declared.
function(qm_share_precompiled_headers)
    get_property(targets GLOBAL PROPERTY QM_PCH_TARGETS)
    set(dir ${PROJECT_SOURCE_DIR}/cmake/pch)
    foreach(target IN LISTS targets)
        _qm_seen_libraries(${target} libs)
        if("Qt6::Widgets" IN_LIST libs)
            set(layer widgets)
            set(host_libs Qt6::Widgets QCoro6::Core)
        elseif("Qt6::Gui" IN_LIST libs)
            set(layer gui)
            set(host_libs Qt6::Gui QCoro6::Core)
        elseif("Qt6::Core" IN_LIST libs)
            set(layer core)
            set(host_libs Qt6::Core QCoro6::Core)
        else()
            set(layer std)
            set(host_libs "")
        endif()
        set(headers ${dir}/${layer}.h)
        set(kind ${layer})
        if("GTest::gtest" IN_LIST libs)
            string(APPEND kind _test)
            list(APPEND headers ${dir}/test.h)
            list(APPEND host_libs GTest::gtest)
        endif()
        # A header is valid only under the flags and macros it was built with: position-
        # independent code, and what other imported libraries define (pkg-config's -D_REENTRANT).
        get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
        if(pic)
            string(APPEND kind _pic)
        else()
            set(pic OFF)
        endif()
        set(foreign "")
        foreach(lib IN LISTS libs)
            get_target_property(imported ${lib} IMPORTED)
            if(imported AND NOT lib MATCHES "^(Qt6|QCoro6|GTest|nlohmann_json)::")
                get_target_property(opts ${lib} INTERFACE_COMPILE_OPTIONS)
                get_target_property(defs ${lib} INTERFACE_COMPILE_DEFINITIONS)
                if(opts OR defs)
                    list(APPEND foreign ${lib})
                    list(APPEND host_libs ${lib})
                endif()
            endif()
        endforeach()
        if(foreign)
            string(MD5 key "${foreign}")
            string(SUBSTRING ${key} 0 8 key)
            string(APPEND kind _${key})
        endif()
        set(host qm_pch_${kind})
        if(NOT TARGET ${host})
            add_library(${host} STATIC ${dir}/host.cpp)
            target_link_libraries(${host} PRIVATE nlohmann_json::nlohmann_json ${host_libs})
            set_target_properties(${host} PROPERTIES AUTOMOC OFF POSITION_INDEPENDENT_CODE ${pic})
            qm_warnings(${host})
            if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
                target_compile_options(${host} PRIVATE -Wno-subobject-linkage)
            endif()
            if(kind MATCHES "_test")
                qm_test_optimisation(${host})
            endif()
            target_precompile_headers(${host} PRIVATE ${headers})
        endif()
        set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${host})
        # The moc output of a target compiles faster on its own: loading a header of a few
        # hundred megabytes costs more than the few Qt headers a moc file includes.
        get_target_property(automoc ${target} AUTOMOC)
        if(automoc)
            get_target_property(bin ${target} BINARY_DIR)
            set_source_files_properties(${bin}/${target}_autogen/mocs_compilation.cpp
                TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
endfunction()

function(qm_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-error=deprecated-declarations
        -Wno-missing-field-initializers)  # designated initialisers name only what changes
    # GCC 12 at -O3 reports std::string concatenation (restrict) and std::variant moves
    # (maybe-uninitialized) falsely; they stay warnings there, errors elsewhere.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=maybe-uninitialized)
    endif()
endfunction()

# A library the program opens at run time refuses a file, a folder or a folder above that its
# group or others may write: under a umask of 002 the build would make them so. Cleared after
# each link on the file and on every folder the build made up to the build folder.
function(qm_loadable_by_the_program target)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND chmod go-w $<TARGET_FILE:${target}>
        COMMAND sh -c [[d=$0; while case $d in "$1"|"$1"/*) chmod go-w "$d";; *) false;; esac && [ "$d" != "$1" ]; do d=$(dirname "$d"); done]]
                $<TARGET_FILE_DIR:${target}> ${CMAKE_BINARY_DIR}
        VERBATIM)
endfunction()

# qm_add_library(<name> [RECURSE] [GENERATED <folder>] [SOURCES ...] [PUBLIC ...] [PRIVATE ...])
# Without SOURCES, every .cpp of the calling folder is compiled (with RECURSE, of its
# sub-folders too), so adding a file to an area never touches its build file.
# PUBLIC: libraries the headers of this one include, passed on to its users; PRIVATE: those
# only its sources use. GENERATED names the folder under generated/ whose headers the build
# writes for this library. tests/house/check_layers.py holds every file to this declaration.
function(qm_add_library name)
    cmake_parse_arguments(A "RECURSE" "GENERATED" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    if(A_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "qm_add_library(${name}): unknown arguments ${A_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT A_SOURCES)
        set(glob GLOB)
        if(A_RECURSE)
            set(glob GLOB_RECURSE)
        endif()
        file(${glob} A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
                                                 ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    endif()
    add_library(${name} STATIC ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${A_PUBLIC} PRIVATE ${A_PRIVATE})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON
        QM_DIR "${CMAKE_CURRENT_SOURCE_DIR}" QM_PUBLIC "${A_PUBLIC}" QM_PRIVATE "${A_PRIVATE}"
        QM_GENERATED "${A_GENERATED}")
    set_property(GLOBAL APPEND PROPERTY QM_LIBRARIES ${name})
    qm_warnings(${name})
    qm_fast_build(${name})
endfunction()

# A library this configuration leaves out (the developer tools without QM_DEV_TOOLS): the
# layer check skips its folder and keeps its row of the documented table as it stands.
function(qm_library_not_configured name)
    set_property(GLOBAL APPEND PROPERTY QM_SKIPPED_LIBRARIES "${name}")
    set_property(GLOBAL PROPERTY QM_SKIPPED_DIR_${name} "${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()

# Writes the libraries' folders and declared dependencies for the layer check.
function(qm_write_layer_map file)
    get_property(libs GLOBAL PROPERTY QM_LIBRARIES)
    get_property(skipped GLOBAL PROPERTY QM_SKIPPED_LIBRARIES)
    set(out "[\n")
    set(sep "")
    foreach(lib IN LISTS skipped)
        get_property(dir GLOBAL PROPERTY QM_SKIPPED_DIR_${lib})
        string(APPEND out "${sep}  {\"name\": \"${lib}\", \"dir\": \"${dir}\", \"skipped\": true}")
        set(sep ",\n")
    endforeach()
    foreach(lib IN LISTS libs)
        get_target_property(dir ${lib} QM_DIR)
        get_target_property(generated ${lib} QM_GENERATED)
        set(lists "")
        foreach(kind PUBLIC PRIVATE)
            get_target_property(deps ${lib} QM_${kind})
            set(items "")
            foreach(d IN LISTS deps)
                if(items)
                    string(APPEND items ", ")
                endif()
                string(APPEND items "\"${d}\"")
            endforeach()
            string(TOLOWER ${kind} key)
            string(APPEND lists ", \"${key}\": [${items}]")
        endforeach()
        string(APPEND out "${sep}  {\"name\": \"${lib}\", \"dir\": \"${dir}\", \"generated\": \"${generated}\"${lists}}")
        set(sep ",\n")
    endforeach()
    string(APPEND out "\n]\n")
    file(WRITE ${file} "${out}")
endfunction()

# Test sources compile at -O1 in optimised builds: a third less compile time, and the code
# under test (the libraries) keeps the release build's flags. QM_TEST_OPT sets the level.
set(QM_TEST_OPT "-O1" CACHE STRING "Optimisation of test sources in optimised builds (empty: as the build type)")
function(qm_test_optimisation target)
    if(QM_TEST_OPT)
        target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${QM_TEST_OPT}>)
    endif()
endfunction()

# qm_add_test(<name> LABEL <label> [SOURCES ...] [LIBS ...])
# Tests run headless and each test executable is labelled with its library. Without
# SOURCES, every *_test.cpp of the calling folder is compiled.
function(qm_add_test name)
    cmake_parse_arguments(A "" "LABEL" "SOURCES;LIBS" ${ARGN})
    if(NOT A_SOURCES)
        file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    endif()
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest qm_test_main GTest::gmock)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE QM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               QM_BINARY_DIR="${PROJECT_BINARY_DIR}")
    qm_warnings(${name})
    qm_test_optimisation(${name})
    qm_fast_build(${name})
    gtest_discover_tests(${name}
        PROPERTIES LABELS "${A_LABEL}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        DISCOVERY_TIMEOUT 60
        DISCOVERY_MODE PRE_TEST)
endfunction()
