// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "hostlog_p.h"

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

namespace ArcavelHost {

// Turns a pending Java exception into log text and clears it, so that the caller can go on making
// JNI calls. The exception is taken off the thread first, because the text comes from further
// calls into Java, which must not run while one is pending. The warning joins the descriptions of
// the exception and its causes; the debug message adds Java's own stack trace. Failures while
// collecting the text are cleared too and only shorten it.
Q_LOGGING_CATEGORY(lcHost, "arcavel.host", QtWarningMsg)

namespace {

// The result of a call that returns a java.lang.String, as a QString; null when the call
// failed (its exception is cleared).
QString stringResult(JNIEnv *env, jobject object, const char *method, const char *signature)
{
    if (!object)
        return QString();
    const jclass type = env->GetObjectClass(object);
    const jmethodID id = env->GetMethodID(type, method, signature);
    env->DeleteLocalRef(type);
    if (!id) {
        // A failed lookup leaves its own NoSuchMethodError pending, which would upset the JNI
        // calls that follow.
        env->ExceptionClear();
        return QString();
    }
    const auto string = static_cast<jstring>(env->CallObjectMethod(object, id));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return QString();
    }
    if (!string)
        return QString();
    const jsize length = env->GetStringLength(string);
    const jchar *chars = env->GetStringChars(string, nullptr);
    QString result;
    if (chars) {
        // Both sides count UTF-16 units, so a character outside the BMP counts as two. QString
        // copies them here, before the characters are released.
        result = QString(reinterpret_cast<const QChar *>(chars), length);
        env->ReleaseStringChars(string, chars);
    }
    env->DeleteLocalRef(string);
    return result;
}

// Returns a local reference for the caller to delete, or null at the end of the chain and when
// getCause() itself throws.
jobject cause(JNIEnv *env, jobject throwable)
{
    const jclass type = env->FindClass("java/lang/Throwable");
    const jmethodID getCause = env->GetMethodID(type, "getCause", "()Ljava/lang/Throwable;");
    env->DeleteLocalRef(type);
    jobject result = getCause ? env->CallObjectMethod(throwable, getCause) : nullptr;
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        result = nullptr;
    }
    return result;
}

QString chain(JNIEnv *env, jthrowable thrown)
{
    QStringList parts;
    // A reference of its own, since the loop deletes each one it has passed while the caller still
    // needs thrown.
    jobject current = env->NewLocalRef(thrown);
    // A bound, against a chain of causes that loops.
    for (int depth = 0; current && depth < 16; ++depth) {
        parts << stringResult(env, current, "toString", "()Ljava/lang/String;");
        jobject next = cause(env, current);
        env->DeleteLocalRef(current);
        current = next;
    }
    // Set only when the bound ended the loop: of 20 linked exceptions, 16 are described and the
    // reference to the 17th is released here.
    if (current)
        env->DeleteLocalRef(current);
    return parts.join(QLatin1String("; caused by: "));
}

QString stackTrace(JNIEnv *env, jthrowable thrown)
{
    const jclass writerType = env->FindClass("java/io/StringWriter");
    const jclass printerType = env->FindClass("java/io/PrintWriter");
    QString trace;
    if (writerType && printerType) {
        const jmethodID makeWriter = env->GetMethodID(writerType, "<init>", "()V");
        const jmethodID makePrinter
                = env->GetMethodID(printerType, "<init>", "(Ljava/io/Writer;)V");
        const jobject writer = makeWriter ? env->NewObject(writerType, makeWriter) : nullptr;
        const jobject printer = writer && makePrinter
                ? env->NewObject(printerType, makePrinter, writer)
                : nullptr;
        if (printer) {
            const jclass type = env->FindClass("java/lang/Throwable");
            const jmethodID print
                    = env->GetMethodID(type, "printStackTrace", "(Ljava/io/PrintWriter;)V");
            env->DeleteLocalRef(type);
            if (print)
                env->CallVoidMethod(thrown, print, printer);
            // When printing threw, the trace stays empty: toString() must not be called with that
            // exception pending.
            if (!env->ExceptionCheck())
                trace = stringResult(env, writer, "toString", "()Ljava/lang/String;");
            env->DeleteLocalRef(printer);
        }
        if (writer)
            env->DeleteLocalRef(writer);
    }
    if (env->ExceptionCheck())
        env->ExceptionClear();
    if (writerType)
        env->DeleteLocalRef(writerType);
    if (printerType)
        env->DeleteLocalRef(printerType);
    // The log ends the message with its own line break.
    while (trace.endsWith(QLatin1Char('\n')) || trace.endsWith(QLatin1Char('\r')))
        trace.chop(1);
    return trace;
}

} // namespace

void logPendingException(JNIEnv *env, const char *what)
{
    if (!env->ExceptionCheck())
        return;
    const jthrowable thrown = env->ExceptionOccurred();
    // The local reference keeps the exception object alive after this.
    env->ExceptionClear();
    if (!thrown)
        return;
    // Checked first, so that a disabled level costs no calls into Java.
    if (lcHost().isWarningEnabled()) {
        const QString description = chain(env, thrown);
        if (what)
            qCWarning(lcHost, "%s: %s", what, qUtf8Printable(description));
        else
            qCWarning(lcHost, "%s", qUtf8Printable(description));
    }
    if (lcHost().isDebugEnabled())
        qCDebug(lcHost, "%s", qUtf8Printable(stackTrace(env, thrown)));
    env->DeleteLocalRef(thrown);
}

} // namespace ArcavelHost
