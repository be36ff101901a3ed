// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "jnicheck_p.h"

#include <jvmti.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <limits.h>
#include <pthread.h>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace ArcavelHost {

namespace {

// The functions the VM gave us (with -Xcheck:jni, its checked ones), which ours call on to.
JNINativeInterface_ s_vmFunctions;

// What JNI guarantees a native frame without asking for more.
constexpr long DefaultCapacity = 16;

struct Frame
{
    long count = 0;
    long capacity = DefaultCapacity;
    bool reported = false;
};

struct ThreadState
{
    // The base frame of the attached thread, then one per PushLocalFrame not yet popped.
    std::vector<Frame> frames {Frame()};
    // Whether each caller seen so far is the JDK's own code.
    std::unordered_map<const void *, bool> jdkCallers;
};

// Freed when the thread ends, after its C++ thread-local objects, whose destructors may still
// make JNI calls (the main thread's is never freed: objects destroyed at exit may too).
pthread_key_t s_stateKey;
thread_local ThreadState *t_state = nullptr;

void freeState(void *state)
{
    delete static_cast<ThreadState *>(state);
    t_state = nullptr;
}

ThreadState &state()
{
    if (!t_state) {
        t_state = new ThreadState;
        ::pthread_setspecific(s_stateKey, t_state);
    }
    return *t_state;
}

std::vector<Frame> &frames()
{
    return state().frames;
}

void report(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::fputs("arcavel: JNI check: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    va_end(args);
}

void created(jobject ref)
{
    if (!ref)
        return;
    Frame &frame = frames().back();
    if (++frame.count > frame.capacity && !frame.reported) {
        frame.reported = true;
        report("local references leaked: %ld in a frame with room for %ld", frame.count,
               frame.capacity);
    }
}

void checkNoException(JNIEnv *env, const char *function)
{
    if (s_vmFunctions.ExceptionCheck(env))
        report("%s called with an exception pending", function);
}

// The directory of the VM's libraries, with a slash at the end. Never destroyed: a thread left
// running at exit (the library's worker in a key-store call) may still make JNI calls then.
std::string &s_jdkLibraries = *new std::string;

std::string realPath(const char *path)
{
    char resolved[PATH_MAX];
    return ::realpath(path, resolved) ? std::string(resolved) : std::string(path);
}

// Whether the JNI call that returns to caller is made by the JDK's own code (the native
// methods of its class library, the VM and the code it generates): the check leaves those alone,
// since their local references are freed when they return to Java and they are not ours to check.
bool fromJdk(const void *caller)
{
    std::unordered_map<const void *, bool> &known = state().jdkCallers;
    const auto it = known.find(caller);
    if (it != known.end())
        return it->second;
    // Code in no library at all is the VM's generated code.
    Dl_info info;
    const bool jdk = !::dladdr(caller, &info) || !info.dli_fname
            || realPath(info.dli_fname).compare(0, s_jdkLibraries.size(), s_jdkLibraries) == 0;
    known.emplace(caller, jdk);
    return jdk;
}

// The checking form of one JNI function of fixed arguments. A reference it returns is a new
// local one unless said otherwise.
template<typename T, T Function>
struct Checked;
template<typename R, typename... P, R (JNICALL *JNINativeInterface_::*Function)(JNIEnv *, P...)>
struct Checked<R (JNICALL *JNINativeInterface_::*)(JNIEnv *, P...), Function>
{
    static inline const char *functionName = "";
    static inline bool exceptionAllowed = false;
    static inline bool returnsLocal = std::is_convertible_v<R, jobject>;

    static R JNICALL call(JNIEnv *env, P... args)
    {
        return invoke(__builtin_return_address(0), env, args...);
    }

    static R invoke(const void *caller, JNIEnv *env, P... args)
    {
        if (fromJdk(caller))
            return (s_vmFunctions.*Function)(env, args...);
        if (!exceptionAllowed)
            checkNoException(env, functionName);
        if constexpr (std::is_convertible_v<R, jobject>) {
            const R result = (s_vmFunctions.*Function)(env, args...);
            if (returnsLocal)
                created(result);
            return result;
        } else {
            return (s_vmFunctions.*Function)(env, args...);
        }
    }
};

#define ARCAVEL_CHECKED(name) \
    Checked<decltype(&JNINativeInterface_::name), &JNINativeInterface_::name>

// Variable arguments go on to the checking va_list forms.
#define ARCAVEL_VARIADIC(R, name, targets, ...) \
    R JNICALL variadic##name(JNIEnv *env, __VA_ARGS__, jmethodID method, ...) \
    { \
        std::va_list args; \
        va_start(args, method); \
        const R result = ARCAVEL_CHECKED(name##V)::invoke targets; \
        va_end(args); \
        return result; \
    }
#define ARCAVEL_VARIADIC_VOID(name, targets, ...) \
    void JNICALL variadic##name(JNIEnv *env, __VA_ARGS__, jmethodID method, ...) \
    { \
        std::va_list args; \
        va_start(args, method); \
        ARCAVEL_CHECKED(name##V)::invoke targets; \
        va_end(args); \
    }
#define ARCAVEL_KINDS(Call, targets, ...) \
    ARCAVEL_VARIADIC(jobject, Call##Object##Method, targets, __VA_ARGS__) \
    ARCAVEL_VARIADIC(jboolean, Call##Boolean##Method, targets, __VA_ARGS__) \
    ARCAVEL_VARIADIC(jbyte, Call##Byte##Method, targets, __VA_ARGS__) \
    ARCAVEL_VARIADIC(jchar, Call##Char##Method, targets, __VA_ARGS__) \
    ARCAVEL_VARIADIC(jshort, Call##Short##Method, targets, __VA_ARGS__) \
    ARCAVEL_VARIADIC(jint, Call##Int##Method, targets, __VA_ARGS__) \
    ARCAVEL_VARIADIC(jlong, Call##Long##Method, targets, __VA_ARGS__) \
    ARCAVEL_VARIADIC(jfloat, Call##Float##Method, targets, __VA_ARGS__) \
    ARCAVEL_VARIADIC(jdouble, Call##Double##Method, targets, __VA_ARGS__) \
    ARCAVEL_VARIADIC_VOID(Call##Void##Method, targets, __VA_ARGS__)
ARCAVEL_VARIADIC(jobject, NewObject, (__builtin_return_address(0), env, target, method, args),
                 jclass target)
ARCAVEL_KINDS(Call, (__builtin_return_address(0), env, target, method, args), jobject target)
ARCAVEL_KINDS(CallStatic, (__builtin_return_address(0), env, target, method, args), jclass target)
ARCAVEL_KINDS(CallNonvirtual, (__builtin_return_address(0), env, target, clazz, method, args),
              jobject target, jclass clazz)
#undef ARCAVEL_KINDS
#undef ARCAVEL_VARIADIC_VOID
#undef ARCAVEL_VARIADIC

// clang-format off
// The JNI functions of fixed arguments, but for the bookkeeping of references and frames.
#define ARCAVEL_FIXED_FUNCTIONS(F) \
    F(GetVersion) F(DefineClass) F(FindClass) F(FromReflectedMethod) F(FromReflectedField) \
    F(ToReflectedMethod) F(GetSuperclass) F(IsAssignableFrom) F(ToReflectedField) F(Throw) \
    F(ThrowNew) F(FatalError) F(IsSameObject) F(NewLocalRef) F(AllocObject) F(NewObjectV) \
    F(NewObjectA) F(GetObjectClass) F(IsInstanceOf) F(GetMethodID) F(CallObjectMethodV) \
    F(CallObjectMethodA) F(CallBooleanMethodV) F(CallBooleanMethodA) F(CallByteMethodV) \
    F(CallByteMethodA) F(CallCharMethodV) F(CallCharMethodA) F(CallShortMethodV) \
    F(CallShortMethodA) F(CallIntMethodV) F(CallIntMethodA) F(CallLongMethodV) F(CallLongMethodA) \
    F(CallFloatMethodV) F(CallFloatMethodA) F(CallDoubleMethodV) F(CallDoubleMethodA) \
    F(CallVoidMethodV) F(CallVoidMethodA) F(CallNonvirtualObjectMethodV) \
    F(CallNonvirtualObjectMethodA) F(CallNonvirtualBooleanMethodV) F(CallNonvirtualBooleanMethodA) \
    F(CallNonvirtualByteMethodV) F(CallNonvirtualByteMethodA) F(CallNonvirtualCharMethodV) \
    F(CallNonvirtualCharMethodA) F(CallNonvirtualShortMethodV) F(CallNonvirtualShortMethodA) \
    F(CallNonvirtualIntMethodV) F(CallNonvirtualIntMethodA) F(CallNonvirtualLongMethodV) \
    F(CallNonvirtualLongMethodA) F(CallNonvirtualFloatMethodV) F(CallNonvirtualFloatMethodA) \
    F(CallNonvirtualDoubleMethodV) F(CallNonvirtualDoubleMethodA) F(CallNonvirtualVoidMethodV) \
    F(CallNonvirtualVoidMethodA) F(GetFieldID) F(GetObjectField) F(GetBooleanField) \
    F(GetByteField) F(GetCharField) F(GetShortField) F(GetIntField) F(GetLongField) \
    F(GetFloatField) F(GetDoubleField) F(SetObjectField) F(SetBooleanField) F(SetByteField) \
    F(SetCharField) F(SetShortField) F(SetIntField) F(SetLongField) F(SetFloatField) \
    F(SetDoubleField) F(GetStaticMethodID) F(CallStaticObjectMethodV) F(CallStaticObjectMethodA) \
    F(CallStaticBooleanMethodV) F(CallStaticBooleanMethodA) F(CallStaticByteMethodV) \
    F(CallStaticByteMethodA) F(CallStaticCharMethodV) F(CallStaticCharMethodA) \
    F(CallStaticShortMethodV) F(CallStaticShortMethodA) F(CallStaticIntMethodV) \
    F(CallStaticIntMethodA) F(CallStaticLongMethodV) F(CallStaticLongMethodA) \
    F(CallStaticFloatMethodV) F(CallStaticFloatMethodA) F(CallStaticDoubleMethodV) \
    F(CallStaticDoubleMethodA) F(CallStaticVoidMethodV) F(CallStaticVoidMethodA) \
    F(GetStaticFieldID) F(GetStaticObjectField) F(GetStaticBooleanField) F(GetStaticByteField) \
    F(GetStaticCharField) F(GetStaticShortField) F(GetStaticIntField) F(GetStaticLongField) \
    F(GetStaticFloatField) F(GetStaticDoubleField) F(SetStaticObjectField) \
    F(SetStaticBooleanField) F(SetStaticByteField) F(SetStaticCharField) F(SetStaticShortField) \
    F(SetStaticIntField) F(SetStaticLongField) F(SetStaticFloatField) F(SetStaticDoubleField) \
    F(NewString) F(GetStringLength) F(GetStringChars) F(NewStringUTF) F(GetStringUTFLength) \
    F(GetStringUTFChars) F(GetArrayLength) F(NewObjectArray) F(GetObjectArrayElement) \
    F(SetObjectArrayElement) F(NewBooleanArray) F(NewByteArray) F(NewCharArray) F(NewShortArray) \
    F(NewIntArray) F(NewLongArray) F(NewFloatArray) F(NewDoubleArray) F(GetBooleanArrayElements) \
    F(GetByteArrayElements) F(GetCharArrayElements) F(GetShortArrayElements) \
    F(GetIntArrayElements) F(GetLongArrayElements) F(GetFloatArrayElements) \
    F(GetDoubleArrayElements) F(GetBooleanArrayRegion) F(GetByteArrayRegion) F(GetCharArrayRegion) \
    F(GetShortArrayRegion) F(GetIntArrayRegion) F(GetLongArrayRegion) F(GetFloatArrayRegion) \
    F(GetDoubleArrayRegion) F(SetBooleanArrayRegion) F(SetByteArrayRegion) F(SetCharArrayRegion) \
    F(SetShortArrayRegion) F(SetIntArrayRegion) F(SetLongArrayRegion) F(SetFloatArrayRegion) \
    F(SetDoubleArrayRegion) F(RegisterNatives) F(UnregisterNatives) F(MonitorEnter) F(GetJavaVM) \
    F(GetStringRegion) F(GetStringUTFRegion) F(GetPrimitiveArrayCritical) F(GetStringCritical) \
    F(NewDirectByteBuffer) F(GetDirectBufferAddress) F(GetDirectBufferCapacity) \
    F(GetObjectRefType) F(GetModule)
// Those JNI allows to be called with an exception pending.
#define ARCAVEL_EXCEPTION_ALLOWED_FUNCTIONS(F) \
    F(ExceptionOccurred) F(ExceptionDescribe) F(ExceptionClear) F(DeleteGlobalRef) \
    F(ReleaseStringChars) F(ReleaseStringUTFChars) F(ReleaseBooleanArrayElements) \
    F(ReleaseByteArrayElements) F(ReleaseCharArrayElements) F(ReleaseShortArrayElements) \
    F(ReleaseIntArrayElements) F(ReleaseLongArrayElements) F(ReleaseFloatArrayElements) \
    F(ReleaseDoubleArrayElements) F(MonitorExit) F(ReleasePrimitiveArrayCritical) \
    F(ReleaseStringCritical) F(DeleteWeakGlobalRef) F(ExceptionCheck)
// Those of variable arguments.
#define ARCAVEL_KIND_NAMES(F, Call) \
    F(Call##ObjectMethod) F(Call##BooleanMethod) F(Call##ByteMethod) F(Call##CharMethod) \
    F(Call##ShortMethod) F(Call##IntMethod) F(Call##LongMethod) F(Call##FloatMethod) \
    F(Call##DoubleMethod) F(Call##VoidMethod)
#define ARCAVEL_VARIADIC_FUNCTIONS(F) \
    F(NewObject) ARCAVEL_KIND_NAMES(F, Call) ARCAVEL_KIND_NAMES(F, CallStatic) \
    ARCAVEL_KIND_NAMES(F, CallNonvirtual)
// clang-format on

void JNICALL deleteLocalRef(JNIEnv *env, jobject object)
{
    s_vmFunctions.DeleteLocalRef(env, object);
    // May be one of an outer frame's: then this frame's count goes below zero.
    if (object && !fromJdk(__builtin_return_address(0)))
        --frames().back().count;
}

jint JNICALL ensureLocalCapacity(JNIEnv *env, jint capacity)
{
    const bool ours = !fromJdk(__builtin_return_address(0));
    if (ours)
        checkNoException(env, "EnsureLocalCapacity");
    const jint rc = s_vmFunctions.EnsureLocalCapacity(env, capacity);
    Frame &frame = frames().back();
    if (ours && rc == JNI_OK && frame.count + capacity > frame.capacity)
        frame.capacity = frame.count + capacity;
    return rc;
}

jint JNICALL pushLocalFrame(JNIEnv *env, jint capacity)
{
    const jint rc = s_vmFunctions.PushLocalFrame(env, capacity);
    if (rc == JNI_OK && !fromJdk(__builtin_return_address(0))) {
        Frame frame;
        frame.capacity = capacity;
        frames().push_back(frame);
    }
    return rc;
}

jobject JNICALL popLocalFrame(JNIEnv *env, jobject result)
{
    const jobject outer = s_vmFunctions.PopLocalFrame(env, result);
    if (fromJdk(__builtin_return_address(0)))
        return outer;
    std::vector<Frame> &stack = frames();
    if (stack.size() > 1) {
        // What the leak came to, now that the frame frees it.
        if (stack.back().reported)
            report("local references leaked: a frame with room for %ld held %ld when popped",
                   stack.back().capacity, stack.back().count);
        stack.pop_back();
    }
    created(outer);
    return outer;
}

// A leak is found where the leaking code runs: a thread that stays in native code (as an
// application's threads do) never gets its local references back from the VM.
void wrap(JNINativeInterface_ &table)
{
    // Every function but those with variable arguments and the reference bookkeeping below.
#define ARCAVEL_WRAP(name) \
    table.name = ARCAVEL_CHECKED(name)::call; \
    ARCAVEL_CHECKED(name)::functionName = #name;
#define ARCAVEL_WRAP_ALLOWED(name) \
    ARCAVEL_WRAP(name) \
    ARCAVEL_CHECKED(name)::exceptionAllowed = true;
    ARCAVEL_FIXED_FUNCTIONS(ARCAVEL_WRAP)
    ARCAVEL_EXCEPTION_ALLOWED_FUNCTIONS(ARCAVEL_WRAP_ALLOWED)
#undef ARCAVEL_WRAP_ALLOWED
#undef ARCAVEL_WRAP

    // Variable arguments go on to the va_list forms, which count for themselves.
#define ARCAVEL_WRAP_VARIADIC(name) table.name = variadic##name;
    ARCAVEL_VARIADIC_FUNCTIONS(ARCAVEL_WRAP_VARIADIC)
#undef ARCAVEL_WRAP_VARIADIC

    // Those that return other references, and the bookkeeping of local ones and frames.
    table.NewGlobalRef = ARCAVEL_CHECKED(NewGlobalRef)::call;
    ARCAVEL_CHECKED(NewGlobalRef)::functionName = "NewGlobalRef";
    ARCAVEL_CHECKED(NewGlobalRef)::returnsLocal = false;
    table.NewWeakGlobalRef = ARCAVEL_CHECKED(NewWeakGlobalRef)::call;
    ARCAVEL_CHECKED(NewWeakGlobalRef)::functionName = "NewWeakGlobalRef";
    ARCAVEL_CHECKED(NewWeakGlobalRef)::returnsLocal = false;
    table.DeleteLocalRef = deleteLocalRef;
    table.EnsureLocalCapacity = ensureLocalCapacity;
    table.PushLocalFrame = pushLocalFrame;
    table.PopLocalFrame = popLocalFrame;
}

} // namespace

void installJniCheck(JavaVM *vm)
{
    if (::pthread_key_create(&s_stateKey, freeState) != 0) {
        report("cannot create the thread key of the JNI check");
        std::abort();
    }
    jvmtiEnv *tools = nullptr;
    if (vm->GetEnv(reinterpret_cast<void **>(&tools), JVMTI_VERSION_1_2) != JNI_OK || !tools) {
        report("the VM offers no JVM TI to check JNI calls with");
        std::abort();
    }
    jniNativeInterface *current = nullptr;
    if (tools->GetJNIFunctionTable(&current) != JVMTI_ERROR_NONE) {
        report("cannot read the VM's JNI functions");
        std::abort();
    }
    s_vmFunctions = *current;
    // The VM's own library lies in a directory of its own (server/) among the JDK's others.
    Dl_info own;
    if (!::dladdr(reinterpret_cast<void *>(s_vmFunctions.GetVersion), &own) || !own.dli_fname) {
        report("cannot find the VM's library");
        std::abort();
    }
    const std::string library = realPath(own.dli_fname);
    const std::string::size_type variant = library.rfind('/');
    const std::string::size_type libraries
            = variant == std::string::npos ? variant : library.rfind('/', variant - 1);
    s_jdkLibraries = library.substr(0, libraries == std::string::npos ? 0 : libraries + 1);
    tools->Deallocate(reinterpret_cast<unsigned char *>(current));
    // The VM copies the table into every environment, present and future.
    static JNINativeInterface_ checked = s_vmFunctions;
    wrap(checked);
    if (tools->SetJNIFunctionTable(&checked) != JVMTI_ERROR_NONE) {
        report("cannot install the checking JNI functions");
        std::abort();
    }
}

bool jniCheckRequested()
{
    const char *value = std::getenv("ARCAVEL_HOST_JNI_CHECK");
    return value && *value && std::string_view(value) != "0";
}

} // namespace ArcavelHost
