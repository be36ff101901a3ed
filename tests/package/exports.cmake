# SPDX-FileCopyrightText: 2026 Arcavel developers
# SPDX-License-Identifier: BSD-3-Clause

# Fails when a shared library exports more of NAMESPACE than its API: every exported function,
# variable, vtable or type info that belongs to NAMESPACE must belong to one of the names in
# PUBLIC (classes or free functions). Names of NAMESPACE inside template arguments or
# parameter lists do not count: a member of a public class may take a private pointer.
#   cmake -DNM=nm -DLIBRARY=libx.so -DNAMESPACE=Ns "-DPUBLIC=A;B;f" -P exports.cmake
cmake_minimum_required(VERSION 3.24)
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT symbols)
    message(FATAL_ERROR "${NM} could not list the symbols of ${LIBRARY}")
endif()
string(REPLACE "\n" ";" symbols "${symbols}")
set(leaked)
foreach(line IN LISTS symbols)
    # "<address> <type> <demangled name>"
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
    # What the symbol belongs to: NAMESPACE::X followed by a member, a parameter list, or the
    # end of "vtable for NAMESPACE::X" and the like; or NAMESPACE::X alone, a variable of the
    # namespace (its meta-object).
    string(REGEX MATCHALL "${NAMESPACE}::[A-Za-z_0-9]+(::|\\()" owners "${name}")
    if(name MATCHES " for ${NAMESPACE}::([A-Za-z_0-9]+)$")
        list(APPEND owners "${NAMESPACE}::${CMAKE_MATCH_1}")
    elseif(name MATCHES "^${NAMESPACE}::([A-Za-z_0-9]+)$")
        list(APPEND owners "${NAMESPACE}::${CMAKE_MATCH_1}")
    endif()
    foreach(owner IN LISTS owners)
        string(REGEX REPLACE "^${NAMESPACE}::([A-Za-z_0-9]+).*" "\\1" owner "${owner}")
        if(NOT owner IN_LIST PUBLIC)
            list(APPEND leaked "${name}")
            break()
        endif()
    endforeach()
endforeach()
if(leaked)
    list(JOIN leaked "\n  " leaked)
    message(FATAL_ERROR "${LIBRARY} exports symbols that are not part of its API:\n  ${leaked}")
endif()
