#ifndef ARCAVEL_KEYCONTEXT_P_H
#define ARCAVEL_KEYCONTEXT_P_H

#include <QAndroidJniObject>
#include <QtAndroid>

namespace Arcavel {

// The context a key pair is generated with: the activity when there is one, else the
// application's context, as when a secret is stored from a service, which has no activity.
inline QAndroidJniObject keyGenerationContext()
{
    const QAndroidJniObject activity = QtAndroid::androidActivity();
    return activity.isValid() ? activity : QtAndroid::androidContext();
}

} // namespace Arcavel

#endif // ARCAVEL_KEYCONTEXT_P_H
