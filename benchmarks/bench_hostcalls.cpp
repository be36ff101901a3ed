// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// What a call through the host layer's JNI API costs beside the same call made through JNI
// directly, in nanoseconds per call: a call on a wrapper whose class is known, a call on a new
// wrapper (its class is looked up), a static call by class name; then the bridge's own calls,
// which go through Qt 5's or Qt 6's API as the build does. Run build/bin/bench_hostcalls;
// benchmarks/compare-qt.sh runs the Qt 5 and the Qt 6 build's side by side.

#include "javaobjects_p.h"

#include <QAndroidJniEnvironment>
#include <QAndroidJniObject>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Calls = 200000;
constexpr int Rounds = 7;

// The median over the rounds of the time per call.
double nanosPerCall(const std::function<jint()> &call)
{
    std::vector<double> rounds;
    jint sum = 0;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Calls; ++i)
            sum += call();
        rounds.push_back(double(timer.nsecsElapsed()) / Calls);
    }
    std::sort(rounds.begin(), rounds.end());
    if (sum == 42) // keeps the calls
        std::printf(" ");
    return rounds[rounds.size() / 2];
}

} // namespace

int main()
{
    const QAndroidJniObject string = QAndroidJniObject::fromString(QStringLiteral("hello"));
    QAndroidJniEnvironment env;
    jclass stringClass = env->GetObjectClass(string.object());
    const jmethodID hashCode = env->GetMethodID(stringClass, "hashCode", "()I");
    jclass integerClass = env->FindClass("java/lang/Integer");
    const jmethodID signum = env->GetStaticMethodID(integerClass, "signum", "(I)I");

    const double raw = nanosPerCall([&] {
        const jint value = env->CallIntMethod(string.object(), hashCode);
        return env->ExceptionCheck() ? 0 : value;
    });
    const double rawLookup = nanosPerCall([&] {
        jclass clazz = env->GetObjectClass(string.object());
        const jint value
                = env->CallIntMethod(string.object(), env->GetMethodID(clazz, "hashCode", "()I"));
        env->DeleteLocalRef(clazz);
        return env->ExceptionCheck() ? 0 : value;
    });
    const double known = nanosPerCall([&] { return string.callMethod<jint>("hashCode"); });
    const double fresh = nanosPerCall([&] {
        const QAndroidJniObject copy(string.object());
        return copy.callMethod<jint>("hashCode");
    });
    const double rawStatic = nanosPerCall([&] {
        const jint value = env->CallStaticIntMethod(integerClass, signum, jint(3));
        return env->ExceptionCheck() ? 0 : value;
    });
    const double byName = nanosPerCall([&] {
        return QAndroidJniObject::callStaticMethod<jint>("java/lang/Integer", "signum", "(I)I",
                                                         jint(3));
    });
    env->DeleteLocalRef(stringClass);
    env->DeleteLocalRef(integerClass);

    // The bridge: the calls as the wrappers make them, then whole wrapper operations (a call
    // and its exception test). Java's flush() of a byte-array stream does nothing; the input
    // stream holds a byte for every call made on it.
    const Arcavel::JniObject bridged(string.object());
    const Arcavel::java::io::ByteArrayOutputStream output;
    const Arcavel::java::io::ByteArrayInputStream input(QByteArray(Calls * (Rounds + 1), 'x'));
    const double bridgeInt = nanosPerCall([&] { return bridged.callMethod<jint>("hashCode"); });
    const double bridgeVoid = nanosPerCall([&] {
        output.callMethod<void>("flush", "()V");
        return jint(0);
    });
    const double bridgeFlush = nanosPerCall([&] { return jint(output.flush()); });
    const double bridgeRead = nanosPerCall([&] { return jint(input.read()); });

    std::printf("ns per call (median of %d rounds of %d calls)\n", Rounds, Calls);
    std::printf("JNI, IDs at hand                      %8.1f\n", raw);
    std::printf("JNI, class and method looked up        %8.1f\n", rawLookup);
    std::printf("layer, call on a wrapper               %8.1f\n", known);
    std::printf("layer, new wrapper and a call on it    %8.1f\n", fresh);
    std::printf("JNI, static call, IDs at hand          %8.1f\n", rawStatic);
    std::printf("layer, static call by class name       %8.1f\n", byName);
    std::printf("bridge, int call on a wrapper          %8.1f\n", bridgeInt);
    std::printf("bridge, void call on a wrapper         %8.1f\n", bridgeVoid);
    std::printf("bridge, OutputStream::flush()          %8.1f\n", bridgeFlush);
    std::printf("bridge, InputStream::read()            %8.1f\n", bridgeRead);
    return 0;
}
