// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// Linked into every test. The tests compare English messages, and the library installs the
// translation of the user's locale itself when the application object starts, so each test
// process sets its own language before main() runs, whatever locale it was started under (a
// maintainer's German one, say). A test that wants another language sets it itself, for the
// processes it starts; a test binary started again as such a process is told so by
// ARCAVEL_TEST_OWN_LOCALE=1 and keeps the locale it was given.

#include <cstdlib>

namespace {

const bool s_english = [] {
    const char *own = std::getenv("ARCAVEL_TEST_OWN_LOCALE");
    if (own && own[0] == '1')
        return false;
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("LANGUAGE");
    ::unsetenv("LC_MESSAGES");
    return true;
}();

} // namespace
