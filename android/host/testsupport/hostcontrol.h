// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_HOSTCONTROL_H
#define ARCAVEL_HOSTCONTROL_H

#include <QtCore/qbytearray.h>
#include <QtCore/qlist.h>
#include <QtCore/qstring.h>

#include <QAndroidJniObject>

// Test controls of the host platform (arcavel.host.TestControl), for tests only; the
// library never uses them. They act on the whole process, and a Java failure inside one
// is a broken test, so it aborts with the Java exception described.
namespace HostControl {

// Every key-store load from now on uses dir, which is made (0700, parents included).
void setKeyStoreDirectory(const QString &dir);
QString keyStoreDirectory();
// The file that holds, or would hold, alias's entry in the current directory.
QString keyStoreEntryFile(const QString &alias);

// false: QtAndroid::androidActivity() gives an invalid object (androidContext() still
// gives the application's context).
void setActivityAvailable(bool available);

// What each fault makes throw, once:
// - KeyStoreGetInstance: KeyStore.getInstance("AndroidKeyStore"), KeyStoreException.
// - KeyStoreLoad: KeyStore.load(null), IOException.
// - KeyStoreContainsAlias: containsAlias, ProviderException.
// - KeyStoreGetEntry, KeyStoreDeleteEntry: getEntry, deleteEntry, KeyStoreException;
//   nothing is deleted.
// - KeyPairGeneratorGetInstance: KeyPairGenerator.getInstance("RSA", "AndroidKeyStore"),
//   NoSuchAlgorithmException.
// - KeyPairGeneratorInitialize: initialize, InvalidAlgorithmParameterException; the
//   generator is left uninitialised, so generateKeyPair() then throws IllegalStateException.
// - KeyPairGeneratorGenerateKeyPair: generateKeyPair, ProviderException; nothing is stored.
// - CipherInit: Cipher.init of "RSA/ECB/PKCS1Padding", InvalidKeyException; it fires for the
//   keys of an entry fetched after arming, as the library fetches them.
// - CipherUpdate: Cipher.update, as CipherOutputStream.write and CipherInputStream.read call
//   it, ProviderException. Empty input never reaches the cipher, so it does not fire there.
// - CipherDoFinal: Cipher.doFinal, as CipherOutputStream.close and CipherInputStream.read at
//   the end of the data call it, ProviderException, which close() does not swallow.
// The cipher faults act on "RSA/ECB/PKCS1Padding" alone. The fault provider that they put first
// offers nothing else, so "AES/GCM/NoPadding" still comes from the JDK's provider, unfaulted.
// The one list of the faults, for the enum, faultName() and allFaults(); the Java side
// (arcavel.host.Fault) knows them by the same names.
#define ARCAVEL_HOST_FAULTS(X) \
    X(KeyStoreGetInstance) \
    X(KeyStoreLoad) \
    X(KeyStoreContainsAlias) \
    X(KeyStoreGetEntry) \
    X(KeyStoreDeleteEntry) \
    X(KeyPairGeneratorGetInstance) \
    X(KeyPairGeneratorInitialize) \
    X(KeyPairGeneratorGenerateKeyPair) \
    X(CipherInit) \
    X(CipherUpdate) \
    X(CipherDoFinal)

enum class Fault {
#define ARCAVEL_HOST_FAULT_VALUE(name) name,
    ARCAVEL_HOST_FAULTS(ARCAVEL_HOST_FAULT_VALUE)
#undef ARCAVEL_HOST_FAULT_VALUE
};
// Every fault, in the order of the list.
const QList<Fault> &allFaults();
// The fault's name, as the Java side knows it ("KeyStoreLoad").
const char *faultName(Fault fault);
// One shot: the next such operation throws. A fault that no operation reaches stays
// armed until reset().
void failNext(Fault fault);

// Holds: the next such step waits on a latch, on whatever thread makes it, until release().
// awaitHeld() blocks its caller until a step waits there, so call it on a thread of its own
// when the job's thread must go on meanwhile. A hold no step reaches stays until release() or
// reset(). The faults' names serve; the cipher steps (CipherInit, CipherUpdate, CipherDoFinal)
// act on "RSA/ECB/PKCS1Padding" as the faults do.
void hold(Fault step);
void awaitHeld(Fault step);
void release(Fault step);

// A device-like profile: every key-pair generation takes keyGenerationMs longer, every other
// key-store call and every "RSA/ECB/PKCS1Padding" call callMs longer. (0, 0): none.
void setDelays(int keyGenerationMs, int callMs);

// false: Cipher.getInstance("RSA/ECB/PKCS1Padding") throws NoSuchAlgorithmException
// until set true again. Its JDK provider goes with it, and so does "AES/GCM/NoPadding".
void setCipherAvailable(bool available);

// From now on a job of this process waits ms for another process's settings lock, instead
// of the library's own wait (ms below 0: that again). A process that a test starts is given
// its wait through its VM options: -Darcavel.host.test.settingsLockTimeoutMs=<ms>.
void setSettingsLockTimeout(int ms);

// The Android API level the host platform plays from now on, 21 to 36; 0: the one that
// ARCAVEL_HOST_API_LEVEL names, or the newest (36). Build.VERSION.SDK_INT and the key store
// follow at once, but the library reads SDK_INT only once per process, at its first key-pair
// generation, as on a device: a test of the library's jobs chooses the level before its first
// job (a suite per level, through the environment), a test of the key store at any time.
void setApiLevel(int level);
int apiLevel();

// Disarms every fault, opens every hold, drops the delays, brings back the activity and the
// cipher; the key-store directory, the lock wait and the API level stay.
void reset();

// Helpers for tests that call Java themselves.

// The pending Java exception as its toString() ("class: message"), cleared; empty when
// none is pending.
QString takeJavaException();
QAndroidJniObject toJavaBytes(const QByteArray &bytes);
QByteArray fromJavaBytes(const QAndroidJniObject &array);

} // namespace HostControl

#endif // ARCAVEL_HOSTCONTROL_H
