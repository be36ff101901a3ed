# SPDX-FileCopyrightText: 2026 Arcavel developers
# SPDX-License-Identifier: BSD-3-Clause

# A stand-in for the NDK's toolchain file on a machine without the NDK: it sets what the
# project's Android configure and an application's read from the NDK's file (ANDROID, the ABI,
# the C++ runtime) and searches packages only below CMAKE_FIND_ROOT_PATH, as the NDK's does,
# while the compiler stays the host's. ANDROID_PLATFORM comes from the command line, as with
# the NDK (ANDROID_ABI may, arm64-v8a otherwise); with it a Qt 5's package loads Qt's Android
# support, of which CI puts a stand-in below the find-root path.
set(ANDROID ON)
set(ANDROID_ABI arm64-v8a CACHE STRING "The Android ABI")
set(ANDROID_STL c++_shared CACHE STRING "The C++ runtime")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
