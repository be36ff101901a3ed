// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef JAVACALLS_H
#define JAVACALLS_H

// Calls into the host's "AndroidKeyStore" provider, the RSA cipher and the Android
// stand-ins, made through QAndroidJniObject the way the library makes them: one Java call
// at a time, each followed by a test for a pending exception.

#include <QAndroidJniObject>

#include <QByteArray>
#include <QString>

// The first Java exception of a run of calls, and the step that raised it. Every helper
// below stops at the first exception and makes no further Java call.
class Calls
{
public:
    // After each Java call: true while nothing has thrown.
    bool ok(const char *step);
    bool failed() const { return !m_exception.isEmpty(); }
    QString step() const { return m_step; }
    // The exception's toString(): "class: message".
    QString exception() const { return m_exception; }
    QString exceptionClass() const { return m_exception.section(QLatin1Char(':'), 0, 0); }
    QByteArray describe() const { return (m_step + QLatin1String(": ") + m_exception).toUtf8(); }

private:
    QString m_step;
    QString m_exception;
};

struct SpecParams
{
    QString alias;
    QString subject = QStringLiteral("CN=Host Test, O=Arcavel, C=DE");
    qint64 serial = 4242;
    qint64 startMs = 0;
    qint64 endMs = 0;
};

// What a key entry holds, as read through Java.
struct EntryFacts
{
    QString subject; // RFC 2253
    QString issuer;
    QString serial;
    qint64 notBeforeMs = 0;
    qint64 notAfterMs = 0;
    int modulusBits = 0;
    QString modulus; // hex
    qint64 publicExponent = 0;
    bool privateKeyMatches = false; // same modulus as the certificate's public key
    bool selfSigned = false; // the certificate verifies with its own public key

    QByteArray serialize() const;
    static EntryFacts parse(const QByteArray &lines);
};

namespace JavaCalls {

QAndroidJniObject keyStore(Calls &calls, bool load = true);
bool containsAlias(Calls &calls, const QAndroidJniObject &keyStore, const QString &alias);
QAndroidJniObject getEntry(Calls &calls, const QAndroidJniObject &keyStore, const QString &alias);
void deleteEntry(Calls &calls, const QAndroidJniObject &keyStore, const QString &alias);
QStringList aliases(Calls &calls, const QAndroidJniObject &keyStore);

QAndroidJniObject date(qint64 ms);
QAndroidJniObject generatorSpec(Calls &calls, const SpecParams &params);
// KeyPairGenerator "RSA" of "AndroidKeyStore", initialised from params; the key pair.
QAndroidJniObject generate(Calls &calls, const SpecParams &params);

EntryFacts facts(Calls &calls, const QAndroidJniObject &entry);

// "RSA/ECB/PKCS1Padding" through cipher streams over byte-array streams, with the entry's
// public key (steps: getCertificate, getPublicKey, Cipher.getInstance, init,
// CipherOutputStream, write, close, toByteArray) or private key (getPrivateKey,
// Cipher.getInstance, init, CipherInputStream, read).
QByteArray encrypt(Calls &calls, const QAndroidJniObject &entry, const QByteArray &plain);
QByteArray decrypt(Calls &calls, const QAndroidJniObject &entry, const QByteArray &cipherText);

} // namespace JavaCalls

#endif // JAVACALLS_H
