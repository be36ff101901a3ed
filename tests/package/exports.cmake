# Fails when a shared library exports more than its API: every exported symbol that matches
# CHECKED (a regular expression over nm's demangled names) must match ALLOWED as well.
#   cmake -DNM=nm -DLIBRARY=libx.so -DCHECKED=... -DALLOWED=... -P exports.cmake
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT symbols)
    message(FATAL_ERROR "${NM} could not list the symbols of ${LIBRARY}")
endif()
string(REPLACE "\n" ";" symbols "${symbols}")
set(leaked)
foreach(line IN LISTS symbols)
    # "<address> <type> <name>"
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
    if(name MATCHES "${CHECKED}" AND NOT name MATCHES "${ALLOWED}")
        list(APPEND leaked "${name}")
    endif()
endforeach()
if(leaked)
    list(JOIN leaked "\n  " leaked)
    message(FATAL_ERROR "${LIBRARY} exports symbols that are not part of its API:\n  ${leaked}")
endif()
