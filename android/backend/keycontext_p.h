// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_KEYCONTEXT_P_H
#define ARCAVEL_KEYCONTEXT_P_H

#include "android/bridge/jni_p.h"

namespace Arcavel {

// The context a key pair is generated with: the activity when there is one, else the
// application's context, as when a secret is stored from a service, which has no activity.
inline JniObject keyGenerationContext()
{
    const JniObject activity = androidActivity();
    return activity.isValid() ? activity : androidContext();
}

} // namespace Arcavel

#endif // ARCAVEL_KEYCONTEXT_P_H
