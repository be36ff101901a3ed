// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The whole read job, in process on the real Java VM with the host layer, against a real key
// pair (fuzz/data/keystore, alias "svc/k"), fed arbitrary settings files: the input is the
// settings file that holds the entry "k" of the service "svc".
//
// Slow beside the other targets (a key-store load and a decryption in Java per input). The VM
// takes SIGSEGV and others for its own ends: run it with libFuzzer's -handle_segv=0
// -handle_bus=0 -handle_fpe=0 (scripts/fuzz.sh does).

#include "android/backend/storedvalue_p.h"
#include "fuzzcheck.h"
#include "fuzzjobs.h"

#include <arcavel/arcavel.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QTemporaryDir *s_root = nullptr;
qint64 s_count = 0;

void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // What a damaged value makes the library log (the Java exception, the unexpected kind) is
    // expected; only a fatal message ends the run.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

bool copyKeyStore(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to)
        || !QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    const QStringList entries = QDir(from).entryList(QDir::Files);
    for (const QString &entry : entries) {
        const QString target = to + QLatin1Char('/') + entry;
        if (!QFile::copy(from + QLatin1Char('/') + entry, target)
            || !QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner))
            return false;
    }
    return !entries.isEmpty();
}

// Whether the bytes hold "@Variant(", also with characters spelled as the INI escapes "\xH..."
// or "\ooo" that QSettings decodes before it looks at the value. Errs on the side of yes.
bool spellsVariant(const char *bytes, size_t size)
{
    QByteArray plain;
    plain.reserve(int(size));
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != '\\' || i + 1 == size) {
            plain += bytes[i];
            continue;
        }
        const bool hex = bytes[i + 1] == 'x' || bytes[i + 1] == 'X';
        size_t j = i + (hex ? 2 : 1);
        unsigned value = 0;
        int digits = 0;
        for (; j < size && digits < 4; ++j, ++digits) {
            const char c = bytes[j];
            const int digit = c >= '0' && c <= '7'                    ? c - '0'
                    : hex && c >= '8' && c <= '9'                     ? c - '0'
                    : hex && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') ? (c | 0x20) - 'a' + 10
                                                                      : -1;
            if (digit < 0)
                break;
            value = value * (hex ? 16 : 8) + unsigned(digit);
        }
        if (digits == 0) {
            plain += bytes[i];
            continue;
        }
        plain += char(value & 0xff);
        i = j - 1;
    }
    return plain.contains("@Variant(");
}

} // namespace

extern "C" const char *__asan_default_options()
{
    // The VM's own signals; the VM keeps memory until the process ends.
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:detect_leaks=0";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    s_root = new QTemporaryDir;
    FUZZ_CHECK(s_root->isValid());
    FUZZ_CHECK(copyKeyStore(QStringLiteral(ARCAVEL_FUZZ_KEYSTORE),
                            s_root->filePath(QStringLiteral("keystore"))));
    qputenv("ARCAVEL_HOST_KEYSTORE_DIR",
            QFile::encodeName(s_root->filePath(QStringLiteral("keystore"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(s_root->filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(s_root->filePath(QStringLiteral("data"))));
    // One process, one short life: no JIT beyond C1, one collector thread.
    if (qEnvironmentVariableIsEmpty("ARCAVEL_HOST_JVM_OPTIONS"))
        qputenv("ARCAVEL_HOST_JVM_OPTIONS", "-XX:TieredStopAtLevel=1 -XX:+UseSerialGC -Xmx256m");
    // English messages, whatever the machine's language.
    QLocale::setDefault(QLocale::c());
    qInstallMessageHandler(quiet);
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // QSettings decodes "@Variant(...)" values with QDataStream, which trusts the element count
    // of a container: a QStringList claiming 1.8 billion strings makes Qt 5 abort on the
    // allocation (Qt 6 under AddressSanitizer too) as soon as any key of that group is read. That
    // is Qt's decoder, not one of the library's, and the library never writes such values:
    // those inputs are left out (see the README's limits).
    if (spellsVariant(reinterpret_cast<const char *>(data), size))
        return -1;
    // A file of its own per input: QSettings takes a file of the same size and time for the
    // one it read before.
    const QString file = s_root->filePath(QStringLiteral("s%1.ini").arg(++s_count));
    {
        QFile out(file);
        FUZZ_CHECK(out.open(QIODevice::WriteOnly));
        FUZZ_CHECK(out.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }

    QSettings settings(file, QSettings::IniFormat);
    Arcavel::ReadPasswordJob job(QStringLiteral("svc"));
    job.setKey(QStringLiteral("k"));
    job.setSettings(&settings);
    FUZZ_CHECK(FuzzJobs::run(&job) == 1);

    const QByteArray plaintext = job.binaryData();
    const QString text = job.textData(); // decoded from the plaintext, up to its first NUL
    switch (job.error()) {
    case Arcavel::NoError: {
        FUZZ_CHECK(job.errorString().isEmpty());
        FUZZ_CHECK(!text.contains(QChar(0)));
        // What decrypted must have had one of the forms, and the payload its size.
        const QByteArray stored = QSettings(file, QSettings::IniFormat)
                                          .value(QStringLiteral("k/data"))
                                          .toByteArray();
        const Arcavel::StoredValue parts = Arcavel::splitStoredValue(stored, 256);
        FUZZ_CHECK(parts.form != Arcavel::StoredValue::Invalid);
        if (parts.form == Arcavel::StoredValue::SingleBlock)
            FUZZ_CHECK(plaintext.size() <= 256 - Arcavel::pkcs1Overhead);
        else
            FUZZ_CHECK(plaintext.size() == parts.body.size() - Arcavel::tagSize);
        break;
    }
    case Arcavel::EntryNotFound:
        FUZZ_CHECK(job.errorString() == QLatin1String("Entry not found"));
        FUZZ_CHECK(plaintext.isNull() && text.isNull());
        break;
    case Arcavel::OtherError:
        // The key pair is there and sound: only the stored value can be at fault.
        FUZZ_CHECK(job.errorString() == QLatin1String("Could not decrypt data"));
        FUZZ_CHECK(plaintext.isNull() && text.isNull());
        break;
    default:
        std::fprintf(stderr, "unexpected result %d: %s\n", int(job.error()),
                     qPrintable(job.errorString()));
        FUZZ_CHECK(false);
    }

    QFile::remove(file);
    QFile::remove(file + QLatin1String(".arcavel-lock"));
    return 0;
}
