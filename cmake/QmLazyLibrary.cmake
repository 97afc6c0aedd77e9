# Libraries loaded on first use.
#
#   qm_lazy_library(NAME SYMBOLS <list file> LIBRARIES <imported targets or library files>...)
#
# makes the static library lazy_<NAME>. It defines every function named in the list file
# (data/lazy/<NAME>.txt, mangled names) as a stub that loads the libraries, in the order given,
# on the first call through any of them, and passes on their include folders: users compile
# against the libraries' headers as before and link the stubs, so the program starts without
# them. A function the program starts to use goes into the list; the link names any that is
# missing. Elsewhere than on x86-64 Linux the libraries are linked the usual way.

# The name the loader knows FILE by (its SONAME).
function(_qm_soname file out)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file} OUTPUT_VARIABLE dump
                    RESULT_VARIABLE failed)
    if(failed OR NOT dump MATCHES "SONAME +([^ \n]+)")
        message(FATAL_ERROR "no SONAME in ${file}")
    endif()
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# The file of an imported library target.
function(_qm_imported_file target out)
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
    if(NOT file)
        message(FATAL_ERROR "no library file for ${target}")
    endif()
    set(${out} ${file} PARENT_SCOPE)
endfunction()

function(qm_lazy_library name)
    cmake_parse_arguments(A "" "SYMBOLS" "LIBRARIES" ${ARGN})
    set(target lazy_${name})
    if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
        add_library(${target} INTERFACE)
        target_link_libraries(${target} INTERFACE ${A_LIBRARIES})
        return()
    endif()
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(sonames "")
    foreach(lib IN LISTS A_LIBRARIES)
        if(TARGET ${lib})
            _qm_imported_file(${lib} file)
        else()
            set(file ${lib})
        endif()
        _qm_soname(${file} soname)
        list(APPEND sonames ${soname})
    endforeach()
    set(out ${PROJECT_BINARY_DIR}/generated/lazy_${name})
    set(script ${PROJECT_SOURCE_DIR}/cmake/generate_lazy_stubs.py)
    add_custom_command(
        OUTPUT ${out}/lazy_${name}_stubs.s ${out}/lazy_${name}_load.cpp
        COMMAND Python3::Interpreter ${script} ${name} ${A_SYMBOLS} ${out} ${sonames}
        DEPENDS ${script} ${A_SYMBOLS}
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
