// Host build of the Qt Android Extras API: what every header of the layer shares.
#ifndef QANDROIDEXTRASGLOBAL_H
#define QANDROIDEXTRASGLOBAL_H

#include <QtCore/qglobal.h>

#include <jni.h>

// The layer is a shared library with default visibility; the macro keeps the exported
// surface explicit should the build ever hide symbols by default.
#define ARCAVEL_HOST_EXPORT __attribute__((visibility("default")))

#endif // QANDROIDEXTRASGLOBAL_H
