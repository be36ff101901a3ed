// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// Writes the seed corpora of the stored-value and read-job targets: entries of each form
// written by the library itself, with the key pair of the key store in fuzz/data/keystore (made
// on the first run), and damaged copies of them (cut, lengthened, bytes changed).
//
//   fuzz_makecorpus KEYSTORE_DIR CORPUS_DIR
//
// CORPUS_DIR/storedvalue/ gets "kind\nvalue" files, CORPUS_DIR/readjob/ settings files with the
// entry "k" of the service "svc".

#include "fuzzjobs.h"

#include <arcavel/arcavel.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

constexpr int blockSize = 256;
constexpr int nonceSize = 12;

QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 37 + 11) & 0xff);
    return bytes;
}

QByteArray flipped(QByteArray bytes, int index)
{
    if (index < 0)
        index += bytes.size();
    bytes[index] = char(bytes.at(index) ^ 0x5a);
    return bytes;
}

bool save(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class Maker
{
public:
    Maker(const QString &out, const QString &scratch) : m_out(out), m_scratch(scratch) { }

    // The value the library stores for a payload; mode is "Text" or "Binary".
    QByteArray written(const QByteArray &payload, bool text)
    {
        const QString file = m_scratch + QStringLiteral("/written.ini");
        QFile::remove(file);
        QSettings settings(file, QSettings::IniFormat);
        auto *job = new Arcavel::WritePasswordJob(QStringLiteral("svc"));
        job->setKey(QStringLiteral("k"));
        if (text)
            job->setTextData(QString::fromUtf8(payload));
        else
            job->setBinaryData(payload);
        job->setSettings(&settings);
        if (FuzzJobs::run(job) != 1 || job->error() != Arcavel::NoError) {
            std::fprintf(stderr, "write failed: %s\n", qPrintable(job->errorString()));
            std::exit(1);
        }
        delete job;
        settings.sync();
        return settings.value(QStringLiteral("k/data")).toByteArray();
    }

    // One seed of each target; a null mode leaves the kind out.
    void seed(const char *name, const QByteArray &mode, const QByteArray &value)
    {
        const QString base = QString::fromLatin1(name);
        QByteArray stored = mode.isNull() ? QByteArray() : mode + '\n';
        stored += value;
        const QString ini = m_scratch + QStringLiteral("/seed.ini");
        QFile::remove(ini);
        {
            QSettings settings(ini, QSettings::IniFormat);
            if (!mode.isNull())
                settings.setValue(QStringLiteral("k/type"), QString::fromUtf8(mode));
            settings.setValue(QStringLiteral("k/data"), value);
        }
        QFile file(ini);
        if (!file.open(QIODevice::ReadOnly)
            || !save(m_out + QStringLiteral("/readjob/") + base + QStringLiteral(".ini"),
                     file.readAll())
            || !save(m_out + QStringLiteral("/storedvalue/") + base, stored)) {
            std::fprintf(stderr, "cannot write the seed %s\n", name);
            std::exit(1);
        }
    }

    // A settings file of the read job's corpus only, as bytes: what a broken disk leaves.
    void file(const char *name, const QByteArray &bytes)
    {
        if (!save(m_out + QStringLiteral("/readjob/") + QString::fromLatin1(name)
                          + QStringLiteral(".ini"),
                  bytes)) {
            std::fprintf(stderr, "cannot write the seed %s\n", name);
            std::exit(1);
        }
    }

    QByteArray seedFile(const char *name) const
    {
        QFile file(m_out + QStringLiteral("/readjob/") + QString::fromLatin1(name)
                   + QStringLiteral(".ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString m_out;
    QString m_scratch;
};

} // namespace

extern "C" const char *__asan_default_options()
{
    // As in the read-job target: the VM's signals, and memory the VM keeps to the end.
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:detect_leaks=0";
}

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s KEYSTORE_DIR CORPUS_DIR\n", argv[0]);
        return 2;
    }
    // A checkout does not keep the modes that the host key store asks for.
    const QString keyStore = QFile::decodeName(argv[1]);
    QDir().mkpath(keyStore);
    QFile::setPermissions(keyStore, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const QString &entry : QDir(keyStore).entryList(QDir::Files))
        QFile::setPermissions(keyStore + QLatin1Char('/') + entry,
                              QFile::ReadOwner | QFile::WriteOwner);
    qputenv("ARCAVEL_HOST_KEYSTORE_DIR", argv[1]);
    QCoreApplication app(argc, argv);
    const QString out = QFile::decodeName(argv[2]);
    QTemporaryDir scratch;
    if (!scratch.isValid() || !QDir().mkpath(out + QStringLiteral("/readjob"))
        || !QDir().mkpath(out + QStringLiteral("/storedvalue")))
        return 1;
    Maker maker(out, scratch.path());

    // Each form, as written: the single block up to 245 bytes, hybrid beyond.
    const QByteArray text("Gr\xc3\xbc\xc3\x9f"
                          "e, \xf0\x9f\x94\x91");
    maker.seed("single-text", "Text", maker.written(text, true));
    maker.seed("single-empty", "Text", maker.written(QByteArray(), true));
    const QByteArray single = maker.written(pattern(245), false);
    maker.seed("single-binary-245", "Binary", single);
    maker.seed("hybrid-binary-246", "Binary", maker.written(pattern(246), false));
    QByteArray longText;
    while (longText.size() < 2000)
        longText += text;
    const QByteArray hybrid = maker.written(longText, true);
    maker.seed("hybrid-text", "Text", hybrid);
    maker.seed("hybrid-with-nul", "Binary",
               maker.written(pattern(300) + '\0' + pattern(40), false));

    // The kinds a settings file may hold: the numeric forms read, anything else is text.
    maker.seed("kind-missing", QByteArray(), single);
    maker.seed("kind-numeric-binary", "2", single);
    maker.seed("kind-numeric-text", "1", hybrid);
    maker.seed("kind-unknown", "binary", single);
    maker.seed("kind-empty", "", single);

    // Lengths around the forms' boundaries, and damage to each part.
    maker.seed("cut-below-block", "Binary", single.left(blockSize - 1));
    maker.seed("block-and-one", "Binary", single + '\0');
    maker.seed("one-short-of-hybrid", "Text", hybrid.left(blockSize + nonceSize + 15));
    maker.seed("hybrid-without-body", "Text", hybrid.left(blockSize + nonceSize + 16));
    maker.seed("hybrid-cut-by-one", "Text", hybrid.left(hybrid.size() - 1));
    maker.seed("hybrid-one-appended", "Text", hybrid + 'x');
    maker.seed("hybrid-cut-to-block", "Text", hybrid.left(blockSize));
    maker.seed("first-byte-changed", "Binary", flipped(single, 0));
    maker.seed("hybrid-first-byte-changed", "Text", flipped(hybrid, 0));
    maker.seed("nonce-changed", "Text", flipped(hybrid, blockSize));
    maker.seed("tag-changed", "Text", flipped(hybrid, -1));
    maker.seed("single-block-as-key", "Text", single + hybrid.mid(blockSize));
    maker.seed("empty-value", "Text", QByteArray(""));
    maker.seed("kind-with-nul", QByteArray("Bin\0ary", 7), single);

    // Settings files that are damaged as files.
    const QByteArray whole = maker.seedFile("hybrid-text");
    maker.file("file-cut-inside-value", whole.left(whole.size() / 2));
    maker.file("file-cut-before-newline", whole.left(whole.size() - 1));
    maker.file("file-empty", QByteArray());
    maker.file("file-data-as-text", "[k]\ndata=plain text\ntype=Binary\n");
    maker.file("file-data-as-list", "[k]\ndata=a, b, c\ntype=Text\n");
    maker.file("file-other-key", "[other]\ndata=@ByteArray(x)\ntype=Text\n");
    maker.file("file-unclosed-section", "[k\ndata=@ByteArray(x)\n");
    maker.file("file-garbage", pattern(700));
    return 0;
}
