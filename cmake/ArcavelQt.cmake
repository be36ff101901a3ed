# SPDX-FileCopyrightText: 2026 Arcavel developers
# SPDX-License-Identifier: BSD-3-Clause

# Picks the Qt to build against, once, before anything else looks for Qt.
#
#   -DARCAVEL_QT_MAJOR_VERSION=5|6   the choice; QT_VERSION_MAJOR is taken as well
#
# Without either, Qt 5 while it is installed, otherwise Qt 6. Sets ARCAVEL_QT (Qt5 or Qt6, the
# prefix of the imported targets: ${ARCAVEL_QT}::Core) and ARCAVEL_QT_MIN_VERSION, and finds
# Qt Core. arcavel_find_qt(<components>) finds more of the same Qt.

set(_arcavel_qt_min_5 5.15)
set(_arcavel_qt_min_6 6.2)
# Debian's packages, for the message when a component is missing.
set(_arcavel_qt_package_5 qtbase5-dev)
set(_arcavel_qt_package_6 qt6-base-dev)
set(_arcavel_qt_package_5_LinguistTools qttools5-dev)
set(_arcavel_qt_package_6_LinguistTools "qt6-tools-dev and qt6-l10n-tools")

# A value picked automatically (remembered, so that a later -DQT_VERSION_MAJOR is no conflict).
if(DEFINED ARCAVEL_QT_MAJOR_VERSION
   AND "${ARCAVEL_QT_MAJOR_VERSION}" STREQUAL "${_ARCAVEL_QT_MAJOR_VERSION_PICKED}")
    set(_arcavel_qt_given OFF)
else()
    set(_arcavel_qt_given ${ARCAVEL_QT_MAJOR_VERSION})
endif()
if(DEFINED QT_VERSION_MAJOR AND NOT "${QT_VERSION_MAJOR}" STREQUAL "")
    if(_arcavel_qt_given AND NOT "${QT_VERSION_MAJOR}" STREQUAL "${ARCAVEL_QT_MAJOR_VERSION}")
        message(FATAL_ERROR
            "QT_VERSION_MAJOR=${QT_VERSION_MAJOR} and"
            " ARCAVEL_QT_MAJOR_VERSION=${ARCAVEL_QT_MAJOR_VERSION} disagree: give only one"
            " (-UQT_VERSION_MAJOR drops the first).")
    endif()
    set(ARCAVEL_QT_MAJOR_VERSION ${QT_VERSION_MAJOR})
    unset(_ARCAVEL_QT_MAJOR_VERSION_PICKED CACHE)
elseif(NOT DEFINED ARCAVEL_QT_MAJOR_VERSION)
    find_package(Qt5 ${_arcavel_qt_min_5} QUIET COMPONENTS Core)
    if(Qt5_FOUND)
        set(ARCAVEL_QT_MAJOR_VERSION 5)
    else()
        set(ARCAVEL_QT_MAJOR_VERSION 6)
    endif()
    set(_ARCAVEL_QT_MAJOR_VERSION_PICKED ${ARCAVEL_QT_MAJOR_VERSION} CACHE INTERNAL "")
endif()
set(ARCAVEL_QT_MAJOR_VERSION ${ARCAVEL_QT_MAJOR_VERSION}
    CACHE STRING "Major version of the Qt to build against: 5 or 6" FORCE)
set_property(CACHE ARCAVEL_QT_MAJOR_VERSION PROPERTY STRINGS 5 6)

if(NOT ARCAVEL_QT_MAJOR_VERSION MATCHES "^[56]$")
    message(FATAL_ERROR
        "ARCAVEL_QT_MAJOR_VERSION is '${ARCAVEL_QT_MAJOR_VERSION}': it must be 5 or 6.")
endif()

set(ARCAVEL_QT Qt${ARCAVEL_QT_MAJOR_VERSION})
set(ARCAVEL_QT_MIN_VERSION ${_arcavel_qt_min_${ARCAVEL_QT_MAJOR_VERSION}})

# find_package(... REQUIRED) would stop with pages about Qt's own config files; one line
# saying what is missing and how to get it serves better.
macro(arcavel_find_qt)
    find_package(${ARCAVEL_QT} ${ARCAVEL_QT_MIN_VERSION} QUIET COMPONENTS ${ARGN})
    foreach(_arcavel_component ${ARGN})
        if(NOT ${ARCAVEL_QT}${_arcavel_component}_FOUND)
            set(_arcavel_package ${_arcavel_qt_package_${ARCAVEL_QT_MAJOR_VERSION}})
            if(DEFINED _arcavel_qt_package_${ARCAVEL_QT_MAJOR_VERSION}_${_arcavel_component})
                set(_arcavel_package
                    ${_arcavel_qt_package_${ARCAVEL_QT_MAJOR_VERSION}_${_arcavel_component}})
            endif()
            math(EXPR _arcavel_other_qt "11 - ${ARCAVEL_QT_MAJOR_VERSION}")
            message(FATAL_ERROR
                "Qt ${ARCAVEL_QT_MIN_VERSION} or later with ${_arcavel_component} was not found"
                " (ARCAVEL_QT_MAJOR_VERSION=${ARCAVEL_QT_MAJOR_VERSION}). Install it (Debian:"
                " ${_arcavel_package}), point CMAKE_PREFIX_PATH at it, or build against Qt"
                " ${_arcavel_other_qt} with -DARCAVEL_QT_MAJOR_VERSION=${_arcavel_other_qt}.")
        endif()
    endforeach()
endmacro()

arcavel_find_qt(Core)
message(STATUS "Building against Qt ${${ARCAVEL_QT}Core_VERSION}")
