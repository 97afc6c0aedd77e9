# Libraries loaded on first use.
#
#   qm_lazy_library(NAME SYMBOLS <list file> LIBRARIES <imported targets or library files>...)
#
# makes the static library lazy_<NAME>. It defines every function named in the list file
# (data/lazy/<NAME>.txt, mangled names) as a stub that loads the libraries, in the order given,
# on the first call through any of them, and passes on their include folders: users compile
# against the libraries' headers as before and link the stubs, so the program starts without
# them. A function the program starts to use goes into the list; the link names any that is
# missing. Elsewhere than on x86-64 Linux, and in the fuzz build (UBSan's type checks need the
# libraries' type information, which no stub can stand for), the libraries are linked the usual
# way.

# The name the loader knows FILE by (its SONAME).
function(_qm_soname file out)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file} OUTPUT_VARIABLE dump
                    RESULT_VARIABLE failed)
    if(failed OR NOT dump MATCHES "SONAME +([^ \n]+)")
        message(FATAL_ERROR "no SONAME in ${file}")
    endif()
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# The files of an imported library target: its own, or those a pkg-config target names.
function(_qm_imported_files target out)
    get_target_property(file ${target} IMPORTED_LOCATION)
    if(NOT file)
        get_target_property(configs ${target} IMPORTED_CONFIGURATIONS)
        foreach(config IN LISTS configs)
            get_target_property(file ${target} IMPORTED_LOCATION_${config})
            if(file)
                break()
            endif()
        endforeach()
    endif()
    set(files "")
    if(file)
        set(files ${file})
    else()
        get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
        foreach(link IN LISTS links)
            if(IS_ABSOLUTE "${link}" AND link MATCHES "\\.so")
                list(APPEND files ${link})
            endif()
        endforeach()
    endif()
    if(NOT files)
        message(FATAL_ERROR "no library file for ${target}")
    endif()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

function(qm_lazy_library name)
    cmake_parse_arguments(A "" "SYMBOLS" "LIBRARIES" ${ARGN})
    set(target lazy_${name})
    if(QM_FUZZ OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux"
       OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
        add_library(${target} INTERFACE)
        target_link_libraries(${target} INTERFACE ${A_LIBRARIES})
        return()
    endif()
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(sonames "")
    foreach(lib IN LISTS A_LIBRARIES)
        if(TARGET ${lib})
            _qm_imported_files(${lib} files)
        else()
            set(files ${lib})
        endif()
        foreach(file IN LISTS files)
            _qm_soname(${file} soname)
            list(APPEND sonames ${soname})
        endforeach()
    endforeach()
    set(out ${PROJECT_BINARY_DIR}/generated/lazy_${name})
    set(script ${PROJECT_SOURCE_DIR}/cmake/generate_lazy_stubs.py)
    add_custom_command(
        OUTPUT ${out}/lazy_${name}_stubs.s ${out}/lazy_${name}_load.cpp
        COMMAND Python3::Interpreter ${script} ${name} ${A_SYMBOLS} ${out} ${sonames}
        DEPENDS ${script} ${PROJECT_SOURCE_DIR}/cmake/generated_file.py ${A_SYMBOLS}
        COMMENT "Generating the stubs that load ${name} on first use"
        VERBATIM)
    add_library(${target} STATIC ${out}/lazy_${name}_stubs.s ${out}/lazy_${name}_load.cpp)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${target} PRIVATE foundation)
    # Read here: imported targets are seen only in the folder that found them.
    foreach(lib IN LISTS A_LIBRARIES)
        if(TARGET ${lib})
            get_target_property(includes ${lib} INTERFACE_INCLUDE_DIRECTORIES)
            if(includes)
                target_include_directories(${target} SYSTEM INTERFACE ${includes})
            endif()
        endif()
    endforeach()
endfunction()
