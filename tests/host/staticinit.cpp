// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "staticinit.h"

#include <QAndroidJniEnvironment>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Runs when the loader initialises this library, before main, the way the library's own
// load-time initialiser does; the first use of the layer creates the VM here.
StaticInitResult read()
{
    StaticInitResult result;
    result.one = QAndroidJniObject::getStaticObjectField("java/math/BigInteger", "ONE",
                                                         "Ljava/math/BigInteger;");
    result.year = QAndroidJniObject::getStaticField<jint>("java/util/Calendar", "YEAR");
    result.onMainThread = ::syscall(SYS_gettid) == ::getpid();
    return result;
}

// Released at exit, like the library's static wrapper.
const StaticInitResult s_result = read();

} // namespace

const StaticInitResult &staticInitResult()
{
    return s_result;
}
