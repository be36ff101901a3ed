// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "hostjvm_p.h"
#include "hostlog_p.h"

#include "jnicheck_p.h"
#include "shortlivedvm_p.h"

#include <QtCore/qvector.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <jvmti.h>
#include <limits.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#ifndef ARCAVEL_HOST_JAR_NAME
#define ARCAVEL_HOST_JAR_NAME "arcavel-host.jar"
#endif
#ifndef ARCAVEL_HOST_TEST_JAR_NAME
#define ARCAVEL_HOST_TEST_JAR_NAME "arcavel-host-tests.jar"
#endif
// Where the installed jar lies, relative to the installed library's directory.
#ifndef ARCAVEL_HOST_INSTALLED_JAR
#define ARCAVEL_HOST_INSTALLED_JAR "../share/arcavel/" ARCAVEL_HOST_JAR_NAME
#endif
// The VM library of the JDK the layer was built with, when JAVA_HOME names none.
#ifndef ARCAVEL_HOST_JVM_LIBRARY
#define ARCAVEL_HOST_JVM_LIBRARY "libjvm.so"
#endif

namespace ArcavelHost {

namespace {

// Everything here is created once and never destroyed: objects that release Java
// references at process exit (static wrappers in the library) may run after any static
// destructor of this library would have.
JavaVM *s_vm = nullptr;
std::once_flag s_vmOnce;
pthread_key_t s_detachKey;

// The VM this layer created, and the thread that created it: only that thread may shut it
// down at exit, since shutting down waits until it is the last non-daemon thread.
bool s_ownVm = false;
pthread_t s_creatorThread;
std::atomic<bool> s_vmShutDown {false};

jclass s_systemClass = nullptr;
jmethodID s_identityHashCode = nullptr;
// The VM's tool interface, which gives identity hash codes without a call into Java; null when
// the VM offers none, and then System.identityHashCode is called.
jvmtiEnv *s_jvmti = nullptr;

// The registry's lists only grow and are never freed, so they are read without a lock; the
// lock is taken only to add, so that a class gets one entry.
constexpr std::size_t RegistryBuckets = 64;

struct ClassNode
{
    ClassEntry *entry;
    jint identity;
    ClassNode *next;
};

struct NameNode
{
    std::size_t hash;
    std::string name; // as callers spell it, with dots or slashes
    ClassEntry *entry;
    NameNode *next;
};

struct Registry
{
    std::mutex lock;
    std::atomic<NameNode *> byName[RegistryBuckets] {};
    // Class objects have no name-independent key JNI exposes, so entries are found by
    // identity hash code and then IsSameObject.
    std::atomic<ClassNode *> byIdentity[RegistryBuckets] {};
};
Registry *s_registry = nullptr;

// FNV-1a, 64 bits wide on every CPU (size_t is 32 bits on 32-bit ones).
std::uint64_t hashBytes(std::uint64_t hash, const char *text)
{
    for (; *text; ++text)
        hash = (hash ^ static_cast<unsigned char>(*text)) * 1099511628211ull;
    return hash;
}

std::size_t hashText(const char *text)
{
    return static_cast<std::size_t>(hashBytes(14695981039346656037ull, text));
}

template<typename Node>
void push(std::atomic<Node *> &head, Node *node)
{
    node->next = head.load(std::memory_order_relaxed);
    while (!head.compare_exchange_weak(node->next, node, std::memory_order_release,
                                       std::memory_order_relaxed)) { }
}

[[noreturn]] void fatal(const char *message, int code)
{
    qCCritical(lcHost, "%s (JNI error %d)", message, code);
    std::abort();
}

// The VM library is loaded at run time rather than linked: the layer then carries no run
// path into a JDK, follows JAVA_HOME, and programs linking it do not inherit the VM
// library's own undefined symbols.
using CreateJavaVMFunction = jint(JNICALL *)(JavaVM **, void **, void *);
using GetCreatedJavaVMsFunction = jint(JNICALL *)(JavaVM **, jsize, jsize *);

struct VmLibrary
{
    CreateJavaVMFunction createJavaVM = nullptr;
    GetCreatedJavaVMsFunction getCreatedJavaVMs = nullptr;
};

// Runs at the end of every thread this layer attached. A worker thread that ends after the
// exiting process shut the VM down has nothing left to detach from.
void detachThread(void *vm)
{
    if (!s_vmShutDown.load())
        static_cast<JavaVM *>(vm)->DetachCurrentThread();
}

bool isFile(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The server VM where the JDK has both: it is the faster one.
std::string vmLibraryIn(const std::string &javaHome)
{
    for (const char *vm : {"/lib/server/libjvm.so", "/lib/client/libjvm.so"}) {
        if (isFile(javaHome + vm))
            return javaHome + vm;
    }
    return std::string();
}

[[noreturn]] void vmLibraryFailure(const std::string &message)
{
    qCCritical(lcHost, "%s", message.c_str());
    std::abort();
}

VmLibrary loadVmLibrary()
{
    // A VM library already in the process (a Java program loading us, or a program linked
    // against it) is the one to use: a second one could not run beside it.
    std::string path = "libjvm.so";
    void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD);
    if (!handle) {
        path.clear();
        const char *javaHome = std::getenv("JAVA_HOME");
        if (javaHome && *javaHome)
            path = vmLibraryIn(javaHome);
        if (path.empty())
            path = ARCAVEL_HOST_JVM_LIBRARY;
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!handle) {
            const char *error = ::dlerror();
            vmLibraryFailure("cannot load the Java VM library " + path + ": "
                             + (error ? error : "unknown error")
                             + " (JAVA_HOME selects the JDK to run)");
        }
    }
    VmLibrary library;
    library.createJavaVM
            = reinterpret_cast<CreateJavaVMFunction>(::dlsym(handle, "JNI_CreateJavaVM"));
    library.getCreatedJavaVMs
            = reinterpret_cast<GetCreatedJavaVMsFunction>(::dlsym(handle, "JNI_GetCreatedJavaVMs"));
    if (!library.createJavaVM || !library.getCreatedJavaVMs)
        vmLibraryFailure("the Java VM library " + path + " lacks the JNI invocation functions");
    return library;
}

std::string libraryDirectory()
{
    Dl_info info;
    if (!::dladdr(reinterpret_cast<void *>(&javaVM), &info) || !info.dli_fname)
        return std::string();
    char resolved[PATH_MAX];
    std::string path = ::realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

struct ClassPath
{
    std::string value;
    // Where the jar was looked for, for the warning when it is missing.
    std::string searched;
};

ClassPath classPath()
{
    if (const char *override = std::getenv("ARCAVEL_HOST_CLASSPATH")) {
        if (*override)
            return {override, std::string("ARCAVEL_HOST_CLASSPATH=") + override};
    }
    const std::string dir = libraryDirectory();
    const std::string built = dir + "/" ARCAVEL_HOST_JAR_NAME;
    const std::string installed = dir + "/" ARCAVEL_HOST_INSTALLED_JAR;
    const std::string searched = built + ", " + installed;
    if (!isFile(built) && isFile(installed))
        return {installed, searched};
    // The test controls' jar lies beside the library in the build tree only.
    const std::string tests = dir + "/" ARCAVEL_HOST_TEST_JAR_NAME;
    if (isFile(built) && isFile(tests))
        return {built + ":" + tests, searched};
    // Also when neither exists: the VM then has the JDK's classes only.
    return {built, searched};
}

// The VM's shared library, as loaded.
std::string vmLibrary(const VmLibrary &library)
{
    Dl_info info;
    if (!::dladdr(reinterpret_cast<void *>(library.createJavaVM), &info) || !info.dli_fname)
        return std::string();
    return info.dli_fname;
}

// Whether the user's VM options (passed on by the layer, or read by the VM itself) decide about
// the attach mechanism.
bool userDecidesAttach()
{
    for (const char *variable :
         {"ARCAVEL_HOST_JVM_OPTIONS", "JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS"}) {
        const char *options = std::getenv(variable);
        if (options && std::strstr(options, "DisableAttachMechanism"))
            return true;
    }
    return false;
}

std::vector<std::string> vmOptions(const std::string &classPath, const VmLibrary &library)
{
    std::vector<std::string> options {"-Djava.class.path=" + classPath, "-Xrs"};
    // The process holds secrets: no other process of the user may attach to its VM (heap
    // dumps, agents). With -Xrs the VM would otherwise open its attach socket at start-up
    // (/tmp/.java_pid<pid>), and a killed process would leave it behind.
    if (!userDecidesAttach())
        options.push_back("-XX:+DisableAttachMechanism");
    addShortLivedVmOptions(&options, classPath, vmLibrary(library));
    if (const char *extra = std::getenv("ARCAVEL_HOST_JVM_OPTIONS")) {
        const std::string words(extra);
        const char *space = " \t\n\r\f\v";
        std::string::size_type begin = words.find_first_not_of(space);
        while (begin != std::string::npos) {
            const std::string::size_type end = words.find_first_of(space, begin);
            options.push_back(words.substr(begin, end - begin));
            begin = end == std::string::npos ? end : words.find_first_not_of(space, end);
        }
    }
    return options;
}

void initIdentityLookup(JNIEnv *env)
{
    jclass system = env->FindClass("java/lang/System");
    if (system)
        s_identityHashCode
                = env->GetStaticMethodID(system, "identityHashCode", "(Ljava/lang/Object;)I");
    if (!system || !s_identityHashCode)
        fatal("java.lang.System.identityHashCode is missing", JNI_ERR);
    s_systemClass = static_cast<jclass>(env->NewGlobalRef(system));
    env->DeleteLocalRef(system);
    JavaVM *vm = nullptr;
    if (env->GetJavaVM(&vm) != JNI_OK
        || vm->GetEnv(reinterpret_cast<void **>(&s_jvmti), JVMTI_VERSION_1_2) != JNI_OK)
        s_jvmti = nullptr;
    s_registry = new Registry;
}

// The Java side registers its providers here. Without the jar only the JDK's classes are
// there, which is enough for everything but the Android stand-ins: the jobs then fail where
// they reach the key store, and this one warning says why.
void startPlatform(JNIEnv *env, const std::string &searched)
{
    jclass platform = env->FindClass("arcavel/host/Platform");
    if (!platform) {
        env->ExceptionClear();
        qCWarning(lcHost,
                  "the host platform's jar (" ARCAVEL_HOST_JAR_NAME
                  ") was not found, tried: %s; without it there is no \"AndroidKeyStore\"",
                  searched.c_str());
        return;
    }
    if (jmethodID start = env->GetStaticMethodID(platform, "start", "()V"))
        env->CallStaticVoidMethod(platform, start);
    logPendingException(env, "arcavel.host.Platform.start() failed");
    env->DeleteLocalRef(platform);
}

JNIEnv *attach(JavaVM *vm);

// An exiting process shuts the VM down rather than leaving its threads running while the
// C++ runtime tears down underneath them (with -Xcheck:jni the VM's periodic checks then
// report signal handlers "modified" by the teardown). Registered once the VM exists, so the
// static wrappers made after it have released their references by then.
void shutDownVm()
{
    if (!s_ownVm || !::pthread_equal(::pthread_self(), s_creatorThread))
        return;
    JNIEnv *env = nullptr;
    if (s_vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_8) != JNI_OK)
        return;
    s_vmShutDown.store(true);
    s_vm->DestroyJavaVM();
    finishShortLivedVm();
}

void createVm()
{
    if (::pthread_key_create(&s_detachKey, detachThread) != 0)
        fatal("cannot create the thread key for detaching threads from the Java VM", JNI_ERR);

    const VmLibrary library = loadVmLibrary();

    // A process that already runs a VM (a Java program loading us) keeps its own.
    JavaVM *existing = nullptr;
    jsize count = 0;
    if (library.getCreatedJavaVMs(&existing, 1, &count) == JNI_OK && count > 0) {
        s_vm = existing;
        if (jniCheckRequested())
            installJniCheck(existing);
        JNIEnv *env = attach(existing);
        initIdentityLookup(env);
        startPlatform(env, "the class path of the running VM");
        return;
    }

    const ClassPath path = classPath();
    const std::vector<std::string> options = vmOptions(path.value, library);
    std::vector<JavaVMOption> vmOptions(options.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
        vmOptions[i].optionString = const_cast<char *>(options[i].c_str());
        vmOptions[i].extraInfo = nullptr;
    }
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(vmOptions.size());
    args.options = vmOptions.data();
    args.ignoreUnrecognized = JNI_FALSE;

    JNIEnv *env = nullptr;
    const jint rc = library.createJavaVM(&s_vm, reinterpret_cast<void **>(&env), &args);
    if (rc != JNI_OK) {
        std::string line = "cannot create the Java VM with options:";
        for (const std::string &option : options)
            line += " " + option;
        fatal(line.c_str(), rc);
    }
    if (jniCheckRequested())
        installJniCheck(s_vm);
    initIdentityLookup(env);
    startPlatform(env, path.searched);

    s_ownVm = true;
    s_creatorThread = ::pthread_self();
    // A creating thread other than the main thread detaches when it ends, like any other.
    ::pthread_setspecific(s_detachKey, s_vm);
    std::atexit(shutDownVm);
}

JNIEnv *attach(JavaVM *vm)
{
    JNIEnv *env = nullptr;
    const jint rc = vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_8);
    if (rc == JNI_OK)
        return env;
    if (rc != JNI_EDETACHED)
        fatal("cannot get the JNI environment of this thread", rc);
    JavaVMAttachArgs args;
    args.version = JNI_VERSION_1_8;
    args.name = nullptr;
    args.group = nullptr;
    // As a daemon: a thread of the application never holds up the VM's shutdown at exit.
    const jint attached = vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void **>(&env), &args);
    if (attached != JNI_OK)
        fatal("cannot attach this thread to the Java VM", attached);
    ::pthread_setspecific(s_detachKey, vm);
    return env;
}

jint identityHash(JNIEnv *env, jobject object, bool *ok)
{
    jint hash = 0;
    if (s_jvmti && s_jvmti->GetObjectHashCode(object, &hash) == JVMTI_ERROR_NONE) {
        *ok = true;
        return hash;
    }
    hash = env->CallStaticIntMethod(s_systemClass, s_identityHashCode, object);
    *ok = !env->ExceptionCheck();
    return hash;
}

} // namespace

JavaVM *javaVM()
{
    std::call_once(s_vmOnce, createVm);
    return s_vm;
}

bool vmRunning()
{
    return !s_vmShutDown.load();
}

JNIEnv *jniEnv()
{
    return attach(javaVM());
}

struct ClassEntry::Member
{
    std::size_t hash;
    bool isStatic;
    std::string name;
    std::string signature;
    void *id;
    Member *next;
};

template<typename Lookup>
void *ClassEntry::cached(std::atomic<Member *> *cache, const char *name, const char *signature,
                         bool isStatic, Lookup lookup)
{
    const std::size_t hash = hashText(signature) ^ (hashText(name) * 31u) ^ (isStatic ? 1u : 0u);
    std::atomic<Member *> &head = cache[hash % MemberBuckets];
    for (Member *member = head.load(std::memory_order_acquire); member; member = member->next) {
        if (member->hash == hash && member->isStatic == isStatic && member->name == name
            && member->signature == signature)
            return member->id;
    }
    // A lookup may initialise the class and so run Java code, which may come back into this
    // layer. A failed lookup is not cached, so each failing call leaves its own exception. Two
    // threads may add the same member; either copy serves.
    void *const id = lookup();
    if (id)
        push(head, new Member {hash, isStatic, name, signature, id, nullptr});
    return id;
}

jmethodID ClassEntry::methodId(JNIEnv *env, const char *name, const char *signature, bool isStatic)
{
    return static_cast<jmethodID>(cached(m_methods, name, signature, isStatic, [&]() -> void * {
        return isStatic ? env->GetStaticMethodID(clazz, name, signature)
                        : env->GetMethodID(clazz, name, signature);
    }));
}

jfieldID ClassEntry::fieldId(JNIEnv *env, const char *name, const char *signature, bool isStatic)
{
    return static_cast<jfieldID>(cached(m_fields, name, signature, isStatic, [&]() -> void * {
        return isStatic ? env->GetStaticFieldID(clazz, name, signature)
                        : env->GetFieldID(clazz, name, signature);
    }));
}

ClassEntry *classForReference(JNIEnv *env, jclass clazz)
{
    bool ok = false;
    const jint hash = identityHash(env, clazz, &ok);
    if (!ok)
        return nullptr;
    std::atomic<ClassNode *> &head
            = s_registry->byIdentity[static_cast<std::uint32_t>(hash) % RegistryBuckets];
    const auto find = [&]() -> ClassEntry * {
        for (ClassNode *node = head.load(std::memory_order_acquire); node; node = node->next) {
            if (node->identity == hash && env->IsSameObject(node->entry->clazz, clazz))
                return node->entry;
        }
        return nullptr;
    };
    if (ClassEntry *entry = find())
        return entry;
    // IsSameObject and NewGlobalRef run no Java code, so holding the lock is safe.
    std::lock_guard<std::mutex> guard(s_registry->lock);
    if (ClassEntry *entry = find())
        return entry;
    jclass global = static_cast<jclass>(env->NewGlobalRef(clazz));
    if (!global)
        return nullptr;
    ClassEntry *entry = new ClassEntry(global);
    push(head, new ClassNode {entry, hash, nullptr});
    return entry;
}

ClassEntry *classByName(JNIEnv *env, const char *className)
{
    const std::size_t hash = hashText(className);
    std::atomic<NameNode *> &head = s_registry->byName[hash % RegistryBuckets];
    const auto find = [&]() -> ClassEntry * {
        for (NameNode *node = head.load(std::memory_order_acquire); node; node = node->next) {
            if (node->hash == hash && node->name == className)
                return node->entry;
        }
        return nullptr;
    };
    if (ClassEntry *entry = find())
        return entry;
    // Unlocked: finding a class initialises it, which runs Java code.
    QByteArray name(className);
    name.replace('.', '/');
    jclass local = env->FindClass(name.constData());
    if (!local)
        return nullptr;
    ClassEntry *entry = classForReference(env, local);
    env->DeleteLocalRef(local);
    if (entry) {
        std::lock_guard<std::mutex> guard(s_registry->lock);
        if (!find())
            push(head, new NameNode {hash, className, entry, nullptr});
    }
    return entry;
}

void throwNullPointer(JNIEnv *env, const char *what)
{
    if (env->ExceptionCheck())
        return;
    if (ClassEntry *npe = classByName(env, "java/lang/NullPointerException"))
        env->ThrowNew(npe->clazz, what);
}

} // namespace ArcavelHost
