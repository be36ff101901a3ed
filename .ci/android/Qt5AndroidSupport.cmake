# SPDX-FileCopyrightText: 2026 Arcavel developers
# SPDX-License-Identifier: BSD-3-Clause

# A stand-in for the Qt5AndroidSupport.cmake of a Qt 5.15 for Android, which Debian does not
# ship. Qt5CoreConfigExtras.cmake includes it during the first find_package() that reaches
# Qt 5 Core when ANDROID_PLATFORM is set; CI puts it beside a copy of Debian's Qt 5 Core
# package. It does the two things of Qt's script that an application's build meets:
# - a shared library built in the calling directory is named lib<name>_<ANDROID_ABI>.so;
# - the deployment settings are written at once, naming the ANDROID_EXTRA_LIBS of that moment:
#   a value set after this find_package() is not seen.
if(NOT ANDROID_ABI)
    message(FATAL_ERROR "Qt 5 for Android: ANDROID_ABI is not set")
endif()
set(CMAKE_SHARED_LIBRARY_SUFFIX_CXX "_${ANDROID_ABI}.so")

string(REPLACE ";" "," _qt5_android_extra_libs "${ANDROID_EXTRA_LIBS}")
file(WRITE "${CMAKE_BINARY_DIR}/android_deployment_settings.json"
"{
   \"description\": \"Written at find_package(Qt5) time by the stand-in of Qt5AndroidSupport.cmake\",
   \"architectures\": {\"${ANDROID_ABI}\": \"\"},
   \"android-extra-libs\": \"${_qt5_android_extra_libs}\"
}
")
unset(_qt5_android_extra_libs)
