# SPDX-FileCopyrightText: 2026 Arcavel developers
# SPDX-License-Identifier: BSD-3-Clause

# Fails when the shipped jar (RUNTIME_JAR) holds any class of the test-only jar (TEST_JAR):
# fault injection and test controls must not reach an installation.
#   cmake -DRUNTIME_JAR=a.jar -DTEST_JAR=b.jar -P jars.cmake
cmake_minimum_required(VERSION 3.24)
foreach(jar IN ITEMS RUNTIME_JAR TEST_JAR)
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${${jar}}
        OUTPUT_VARIABLE entries RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cannot list ${${jar}}")
    endif()
    string(REGEX MATCHALL "[^\n]+\\.class" ${jar}_classes "${entries}")
endforeach()
if(NOT TEST_JAR_classes)
    message(FATAL_ERROR "${TEST_JAR} holds no classes")
endif()
set(shipped)
foreach(class IN LISTS TEST_JAR_classes)
    if(class IN_LIST RUNTIME_JAR_classes)
        list(APPEND shipped ${class})
    endif()
endforeach()
if(shipped)
    list(JOIN shipped "\n  " shipped)
    message(FATAL_ERROR "${RUNTIME_JAR} ships test classes:\n  ${shipped}")
endif()
