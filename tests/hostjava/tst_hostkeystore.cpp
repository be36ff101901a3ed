// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The host "AndroidKeyStore" provider and the Android stand-ins through JNI, on the real VM
// run with -Xcheck:jni: entries that outlive the process, their certificates and keys,
// the files behind them, and KeyPairGeneratorSpec.Builder's validation.

#include "hostcontrol.h"
#include "javacalls.h"

#include <QAndroidJniObject>
#include <QtAndroid>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>

namespace {

// A leap day with a fraction of a second. Certificate times hold whole seconds, so the 789 ms are
// lost on the way and the tests compare values divided by 1000.
const qint64 s_startMs
        = QDateTime(QDate(2024, 2, 29), QTime(12, 34, 56, 789), Qt::UTC).toMSecsSinceEpoch();
// Past 2049, where a certificate's validity switches from UTCTime to GeneralizedTime.
const qint64 s_endMs
        = QDateTime(QDate(2123, 2, 28), QTime(1, 2, 3, 456), Qt::UTC).toMSecsSinceEpoch();

// The serial number is the mark by which a test tells two entries apart; the subject stays at the
// default of SpecParams.
SpecParams params(const QString &alias, qint64 serial = 4242)
{
    SpecParams p;
    p.alias = alias;
    p.serial = serial;
    p.startMs = s_startMs;
    p.endMs = s_endMs;
    return p;
}

// 245 bytes, the most one RSA-2048 PKCS #1 v1.5 block holds; 0x00 and 0xff among them.
QByteArray payload()
{
    QByteArray bytes;
    // Starts at 255 for i = 0 and reaches 0 at i = 183, where 183 * 7 + 255 = 1536 = 6 * 256. The
    // count is 256 bytes of modulus less the 11 that the padding needs at least.
    for (int i = 0; i < 245; ++i)
        bytes.append(static_cast<char>((i * 7 + 255) % 256));
    return bytes;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits, so a private
// directory gives 0700. A path that cannot be examined gives 0, which matches none of the modes
// expected here.
uint mode(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Hidden and system entries count too, so a leftover temporary file with a leading dot would be
// noticed. A directory that does not exist gives an empty list.
QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                               | QDir::NoDotAndDotDot);
}

// Reads one "key=value" line of a child's output. The '=' is part of the match, so a key does not
// match a longer one that begins alike, and further '=' in the value are kept. "(missing)" sets an
// absent line apart from a line with an empty value, which "exception=" has when nothing was
// thrown.
QByteArray field(const QByteArray &lines, const QByteArray &key)
{
    for (const QByteArray &line : lines.split('\n')) {
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    }
    return QByteArray("(missing)");
}

// The exit code stays -1 when the child could not be started or crashed, so comparing it with 0
// covers those cases as well.
struct Child
{
    int exitCode = -1;
    QByteArray out;
};

// Runs this executable again with "--child" and args. Its output is passed on to ours, so
// that JNI warnings of the child fail the test as well.
Child runChild(const QStringList &args,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    // The caller's environment replaces the inherited one as a whole, so callers that change a
    // variable start from a copy of the system environment.
    process.setProcessEnvironment(env);
    // Standard error goes straight through, while standard output is captured for field() and then
    // written out again by hand.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), QStringList {"--child"} + args);
    Child child;
    // Waits without a time limit, as the child has to start a VM of its own. False here means that
    // the process could not be run, and the caller sees exit code -1.
    if (!process.waitForFinished(-1)) {
        qWarning("could not run the child: %s", qPrintable(process.errorString()));
        return child;
    }
    child.out = process.readAllStandardOutput();
    std::fwrite(child.out.constData(), 1, child.out.size(), stdout);
    // Flushed at once, so the child's lines stand ahead of what this process prints next.
    std::fflush(stdout);
    if (process.exitStatus() == QProcess::NormalExit)
        child.exitCode = process.exitCode();
    return child;
}

// android.os.Build.VERSION.SDK_INT, as the library reads it.
int sdkInt()
{
    return QAndroidJniObject::getStaticField<jint>("android/os/Build$VERSION", "SDK_INT");
}

// The child side:
//   fetch DIR ALIAS CIPHERTEXT_HEX: the entry's facts and the decrypted ciphertext;
//   level: Build.VERSION.SDK_INT after loading the key store;
//   where: the key-store directory it would use, after loading the key store.
int childMain(const QStringList &args)
{
    // Output is gathered and written in one piece at the end. Missing arguments read as empty
    // strings, and an unknown command returns 2 without output.
    QByteArray out;
    Calls calls;
    if (args.value(0) == QLatin1String("fetch")) {
        // The directory has to be chosen before the key store is loaded, as it decides which files
        // this process reads.
        HostControl::setKeyStoreDirectory(args.value(1));
        const QAndroidJniObject keyStore = JavaCalls::keyStore(calls);
        const QAndroidJniObject entry = JavaCalls::getEntry(calls, keyStore, args.value(2));
        // Without an entry the facts and "plain" lines are left out, and field() reports them as
        // missing. The "entry" line is written in both cases, as 1 or 0.
        if (entry.isValid()) {
            out += JavaCalls::facts(calls, entry).serialize();
            out += "plain="
                    + JavaCalls::decrypt(calls, entry,
                                         QByteArray::fromHex(args.value(3).toLatin1()))
                              .toHex()
                    + '\n';
        }
        out += "entry=" + QByteArray::number(entry.isValid()) + '\n';
    } else if (args.value(0) == QLatin1String("level")) {
        // Loading comes first because a level that the environment sets wrongly is reported by
        // load; the level is printed all the same.
        JavaCalls::keyStore(calls);
        out += "sdk=" + QByteArray::number(sdkInt()) + '\n';
    } else if (args.value(0) == QLatin1String("where")) {
        JavaCalls::keyStore(calls);
        out += "directory=" + HostControl::keyStoreDirectory().toUtf8() + '\n';
    } else {
        return 2;
    }
    // Part of the output for each known command, empty when nothing threw. A Java exception does
    // not change the exit code, so the parent has to look at this line.
    out += "exception=" + (calls.failed() ? calls.describe() : QByteArray()) + '\n';
    std::fwrite(out.constData(), 1, out.size(), stdout);
    return 0;
}

} // namespace

// Each test works on a fresh key store in a temporary directory that init() makes. Most of the
// work goes through JavaCalls, with a separate Calls record wherever an exception is expected,
// because a record stops at its first one. Tests that depend on a new process or on environment
// variables start this program again through runChild() and read its answer with field().
class tst_HostKeyStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entryOutlivesProcess();
    void keyStoreNeedsLoad();
    void absentAlias();
    void deleteEntry();
    void regenerationReplaces();
    void fileModes();
    void hostileAlias_data();
    void hostileAlias();
    void damagedEntry_data();
    void damagedEntry();
    void certificateDamagedPastKey();
    void directoryChoice_data();
    void directoryChoice();
    void builderValidation_data();
    void builderValidation();
    void specCopiesDates();
    void generatorNeedsSpec_data();
    void generatorNeedsSpec();
    void activitySwitch();
    void apiLevels_data();
    void apiLevels();
    void apiLevelFromEnvironment_data();
    void apiLevelFromEnvironment();

private:
    QScopedPointer<QTemporaryDir> m_root;
    // A subdirectory of m_root and not m_root itself, so a file that escapes the key store shows
    // up beside it, where hostileAlias() looks.
    QString m_dir;
};

// Runs before each test function and data row. Replacing m_root removes the former directory with
// its files, so no entry is carried over.
void tst_HostKeyStore::init()
{
    HostControl::reset();
    m_root.reset(new QTemporaryDir);
    QVERIFY(m_root->isValid());
    m_dir = m_root->filePath(QStringLiteral("keystore"));
    HostControl::setKeyStoreDirectory(m_dir);
}

void tst_HostKeyStore::cleanup()
{
    HostControl::reset();
    // apiLevels() leaves its level set, also when a check ends it early, so the newest level is
    // put back here for the next test.
    HostControl::setApiLevel(0);
}

void tst_HostKeyStore::entryOutlivesProcess()
{
    Calls calls;
    JavaCalls::generate(calls, params(QStringLiteral("mail/alice")));
    const QAndroidJniObject entry
            = JavaCalls::getEntry(calls, JavaCalls::keyStore(calls), QStringLiteral("mail/alice"));
    // Encrypted in this process and decrypted in the child: the plain text can come out right
    // there only if the private key was stored, not just the certificate.
    const QByteArray cipherText = JavaCalls::encrypt(calls, entry, payload());
    const EntryFacts here = JavaCalls::facts(calls, entry);
    QVERIFY2(!calls.failed(), calls.describe());
    QCOMPARE(cipherText.size(), 256);

    // The cipher text travels as hex because it holds arbitrary bytes, which a command-line
    // argument could not carry unchanged.
    const Child child
            = runChild({"fetch", m_dir, "mail/alice", QString::fromLatin1(cipherText.toHex())});
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(field(child.out, "exception"), QByteArray());
    QCOMPARE(field(child.out, "entry"), QByteArray("1"));
    const EntryFacts there = EntryFacts::parse(child.out);
    // The subject was given with blanks after the commas; the RFC 2253 form has none.
    QCOMPARE(there.subject, QStringLiteral("CN=Host Test,O=Arcavel,C=DE"));
    QCOMPARE(there.issuer, there.subject);
    QCOMPARE(there.serial, QStringLiteral("4242"));
    // Both sides are cut to whole seconds, the precision of a certificate's validity.
    QCOMPARE(there.notBeforeMs / 1000, s_startMs / 1000);
    QCOMPARE(there.notAfterMs / 1000, s_endMs / 1000);
    QCOMPARE(there.modulusBits, 2048);
    QCOMPARE(there.publicExponent, qint64(65537));
    QVERIFY(there.privateKeyMatches);
    QVERIFY(there.selfSigned);
    // The same modulus in both processes shows that the child read this very key pair.
    QCOMPARE(there.modulus, here.modulus);
    QCOMPARE(QByteArray::fromHex(field(child.out, "plain")), payload());
}

void tst_HostKeyStore::keyStoreNeedsLoad()
{
    Calls open;
    // false leaves out load(), so getInstance succeeds and the refusals below come from the
    // operations themselves.
    const QAndroidJniObject keyStore = JavaCalls::keyStore(open, false);
    QVERIFY2(!open.failed(), open.describe());
    const QString alias = QStringLiteral("any");

    // Three records, one for each refusal: with a shared one the second and third helper would
    // make no call after the first exception.
    Calls contains;
    JavaCalls::containsAlias(contains, keyStore, alias);
    QCOMPARE(contains.exceptionClass(), QStringLiteral("java.security.KeyStoreException"));
    Calls get;
    JavaCalls::getEntry(get, keyStore, alias);
    QCOMPARE(get.exceptionClass(), QStringLiteral("java.security.KeyStoreException"));
    Calls remove;
    JavaCalls::deleteEntry(remove, keyStore, alias);
    QCOMPARE(remove.exceptionClass(), QStringLiteral("java.security.KeyStoreException"));
}

void tst_HostKeyStore::absentAlias()
{
    Calls calls;
    const QAndroidJniObject keyStore = JavaCalls::keyStore(calls);
    // A name that was not generated and a null QString behave alike: not contained, no entry, and
    // no exception from deletion at the newest level. One record can therefore serve the whole
    // loop.
    for (const QString &alias : {QStringLiteral("never/written"), QString()}) {
        QVERIFY(!JavaCalls::containsAlias(calls, keyStore, alias));
        QVERIFY(!JavaCalls::getEntry(calls, keyStore, alias).isValid());
        JavaCalls::deleteEntry(calls, keyStore, alias);
    }
    QCOMPARE(JavaCalls::aliases(calls, keyStore), QStringList());
    QVERIFY2(!calls.failed(), calls.describe());
    // Looking up, deleting and listing must not write to the directory.
    QCOMPARE(entriesOf(m_dir), QStringList());
}

void tst_HostKeyStore::deleteEntry()
{
    Calls calls;
    JavaCalls::generate(calls, params(QStringLiteral("gone")));
    JavaCalls::generate(calls, params(QStringLiteral("kept")));
    const QAndroidJniObject keyStore = JavaCalls::keyStore(calls);
    JavaCalls::deleteEntry(calls, keyStore, QStringLiteral("gone"));
    QVERIFY2(!calls.failed(), calls.describe());

    // A second KeyStore object, so the answers have to come from what is stored and not from what
    // the deleting object remembers.
    const QAndroidJniObject fresh = JavaCalls::keyStore(calls);
    QVERIFY(!JavaCalls::containsAlias(calls, fresh, QStringLiteral("gone")));
    QVERIFY(!JavaCalls::getEntry(calls, fresh, QStringLiteral("gone")).isValid());
    QVERIFY(JavaCalls::getEntry(calls, fresh, QStringLiteral("kept")).isValid());
    QCOMPARE(JavaCalls::aliases(calls, fresh), QStringList {"kept"});
    QVERIFY(!QFileInfo::exists(HostControl::keyStoreEntryFile(QStringLiteral("gone"))));
    // Deleting what is no longer there is no error.
    JavaCalls::deleteEntry(calls, fresh, QStringLiteral("gone"));
    QVERIFY2(!calls.failed(), calls.describe());
}

void tst_HostKeyStore::regenerationReplaces()
{
    const QString alias = QStringLiteral("replaced");
    Calls calls;
    JavaCalls::generate(calls, params(alias, 1));
    // The first entry is read and used before the alias is generated again, since the later
    // generation replaces what is stored under it.
    const QAndroidJniObject first = JavaCalls::getEntry(calls, JavaCalls::keyStore(calls), alias);
    const EntryFacts before = JavaCalls::facts(calls, first);
    const QByteArray oldCipherText = JavaCalls::encrypt(calls, first, "old");
    JavaCalls::generate(calls, params(alias, 2));
    const QAndroidJniObject second = JavaCalls::getEntry(calls, JavaCalls::keyStore(calls), alias);
    const EntryFacts after = JavaCalls::facts(calls, second);
    QVERIFY2(!calls.failed(), calls.describe());

    QCOMPARE(before.serial, QStringLiteral("1"));
    QCOMPARE(after.serial, QStringLiteral("2"));
    QVERIFY(after.modulus != before.modulus);
    // The private key went with the certificate.
    Calls decryption;
    const QByteArray plain = JavaCalls::decrypt(decryption, second, oldCipherText);
    // Both outcomes are right. With the wrong key the padding check normally fails and throws, but
    // a wrong result can by chance look padded, or a cipher may hand back unrelated bytes; it must
    // just not be the old text.
    QVERIFY(decryption.failed() || plain != "old");
    // The second generation took the place of the first file instead of adding one.
    QCOMPARE(entriesOf(m_dir).size(), 1);
}

void tst_HostKeyStore::fileModes()
{
    const QString dir = m_root->filePath(QStringLiteral("a/b/keystore"));
    // Setting the directory creates it together with its missing parents, and each level made this
    // way is private to the user.
    HostControl::setKeyStoreDirectory(dir);
    QCOMPARE(mode(m_root->filePath(QStringLiteral("a"))), 0700u);
    QCOMPARE(mode(m_root->filePath(QStringLiteral("a/b"))), 0700u);
    QCOMPARE(mode(dir), 0700u);

    // A missing directory is made again by the first entry written.
    QVERIFY(QDir().rmdir(dir));
    Calls calls;
    // Twice on purpose: the first call has to make the directory again, the second has to replace
    // a file that exists. One file must remain after both.
    JavaCalls::generate(calls, params(QStringLiteral("x")));
    JavaCalls::generate(calls, params(QStringLiteral("x")));
    QVERIFY2(!calls.failed(), calls.describe());
    QCOMPARE(mode(dir), 0700u);
    const QStringList files = entriesOf(dir);
    QCOMPARE(files.size(), 1); // no temporary file left behind
    // The entry holds a private key, so its file is readable and writable by the owner alone.
    QCOMPARE(mode(dir + QLatin1Char('/') + files.first()), 0600u);
    QCOMPARE(QFileInfo(HostControl::keyStoreEntryFile(QStringLiteral("x"))).fileName(),
             files.first());
}

void tst_HostKeyStore::hostileAlias_data()
{
    QTest::addColumn<QString>("alias");
    // What a careless file-name scheme would confuse it with.
    QTest::addColumn<QString>("neighbour");

    // Joined to the directory as it stands, this alias would name a file outside it.
    QTest::newRow("parent directory") << QStringLiteral("../x") << QStringLiteral("x");
    // A scheme that kept just the last path component would store both under "b".
    QTest::newRow("slash") << QStringLiteral("a/b") << QStringLiteral("b");
    QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral(".");
    // The explicit length of 3 carries the NUL into the string. Cut at the NUL, the alias would
    // turn into its neighbour "a".
    QTest::newRow("NUL inside") << QString::fromUtf16(u"a\u0000b", 3) << QStringLiteral("a");
    // Longer than the 255 bytes that common file systems allow for a name. The two differ in the
    // last character alone, so shortening the name would make them collide.
    QTest::newRow("300 characters")
            << QString(300, QLatin1Char('x')) << QString(299, QLatin1Char('x')) + QLatin1Char('y');
    // Characters outside Latin-1 turn into question marks in toLatin1(), so the neighbour is the
    // alias as a lossy conversion would leave it.
    QTest::newRow("non-Latin-1") << QString::fromUtf8("日本語/Ωμέγα/😀")
                                 << QString::fromLatin1(
                                            QString::fromUtf8("日本語/Ωμέγα/😀").toLatin1());
    // Half of a surrogate pair has no UTF-8 form. Java's encoder writes "?" for it, which would
    // give the neighbour's name.
    QTest::newRow("lone surrogate")
            << QString(QChar(0xd800)) + QLatin1Char('x') << QStringLiteral("?x");
}

void tst_HostKeyStore::hostileAlias()
{
    QFETCH(QString, alias);
    QFETCH(QString, neighbour);

    Calls calls;
    // The serial numbers 7 and 8 tell which entry a lookup returned, so a collision shows as a
    // wrong number and not just as a missing entry.
    JavaCalls::generate(calls, params(alias, 7));
    JavaCalls::generate(calls, params(neighbour, 8));
    const QAndroidJniObject keyStore = JavaCalls::keyStore(calls);
    const QAndroidJniObject entry = JavaCalls::getEntry(calls, keyStore, alias);
    QVERIFY(entry.isValid());
    QCOMPARE(JavaCalls::facts(calls, entry).serial, QStringLiteral("7"));
    const QAndroidJniObject other = JavaCalls::getEntry(calls, keyStore, neighbour);
    QVERIFY(other.isValid());
    QCOMPARE(JavaCalls::facts(calls, other).serial, QStringLiteral("8"));
    // The order of the listing is not relied on, so both sides are sorted. The comparison also
    // shows that the aliases come back unchanged, with their NUL or lone surrogate.
    QStringList aliases = JavaCalls::aliases(calls, keyStore);
    std::sort(aliases.begin(), aliases.end());
    QStringList expected {alias, neighbour};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(aliases, expected);
    QVERIFY2(!calls.failed(), calls.describe());

    // Two files, inside the directory, and nothing beside the directory.
    QCOMPARE(entriesOf(m_dir).size(), 2);
    QCOMPARE(entriesOf(m_root->path()), QStringList {"keystore"});

    // The neighbour goes first and the alias must survive it; with a shared file the first
    // deletion would take both.
    JavaCalls::deleteEntry(calls, keyStore, neighbour);
    QVERIFY(JavaCalls::containsAlias(calls, keyStore, alias));
    QVERIFY(!JavaCalls::containsAlias(calls, keyStore, neighbour));
    JavaCalls::deleteEntry(calls, keyStore, alias);
    QVERIFY(!JavaCalls::containsAlias(calls, keyStore, alias));
    QVERIFY2(!calls.failed(), calls.describe());
    QCOMPARE(entriesOf(m_dir), QStringList());
}

// CertificateStart changes one byte and leaves the file's own layout intact, whereas the other
// kinds spoil the file as a whole.
enum class Damage { Garbage, Truncated, Directory, CertificateStart };

// Where the certificate (DER) begins in an entry file of alias: after the magic, the version,
// the alias (count and UTF-16 code units), the creation time and the private key's block.
int certificateOffset(const QByteArray &file, const QString &alias)
{
    // For "victim", six characters, this is 4 + 2 + 4 + 12 + 8 = 30. The key's length stands at
    // 30, the key begins at 34, and after it come four bytes of certificate length. A key of n
    // bytes thus puts the certificate at 38 + n.
    const int keyLengthAt = 4 + 2 + 4 + 2 * alias.size() + 8;
    if (file.size() < keyLengthAt + 4)
        return -1;
    // Reads four bytes, the highest first. The casts to uchar keep a byte of 0x80 or more from
    // being taken as negative and spoiling the sum.
    const auto u32 = [&file](int at) {
        return int(uchar(file[at]) << 24 | uchar(file[at + 1]) << 16 | uchar(file[at + 2]) << 8
                   | uchar(file[at + 3]));
    };
    const int certificateAt = keyLengthAt + 4 + u32(keyLengthAt) + 4;
    return certificateAt < file.size() ? certificateAt : -1;
}

// The entry file of alias with one byte of its certificate changed to byte: the first, or with
// pastTbs the first after its tbsCertificate (the signature algorithm's tag). False when it
// cannot be done. Both lengths are in the two-byte long form, as in every RSA-2048 certificate.
bool damageCertificate(const QString &alias, bool pastTbs, char byte)
{
    QFile file(HostControl::keyStoreEntryFile(alias));
    // ReadWrite keeps the content, which is read first and then written back over itself.
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const int start = certificateOffset(bytes, alias);
    // Two headers of four bytes are checked, that of the certificate and that of the
    // tbsCertificate inside it: a tag, 0x82 for "two length bytes follow", and the two length
    // bytes. Another form would make the offset below wrong, so nothing is changed then.
    if (start < 0 || bytes.size() < start + 8 || uchar(bytes[start + 1]) != 0x82
        || uchar(bytes[start + 5]) != 0x82)
        return false;
    // Skips the outer header, the inner header and the inner content. With length bytes 0x01 and
    // 0xf4, which make 500, the byte changed is number 508 of the certificate.
    const int at = pastTbs ? 4 + 4 + (uchar(bytes[start + 6]) << 8 | uchar(bytes[start + 7])) : 0;
    if (start + at >= bytes.size())
        return false;
    bytes[start + at] = byte;
    // The size has not changed, so writing from the start replaces the whole file and leaves no
    // old bytes behind.
    return file.seek(0) && file.write(bytes) == bytes.size();
}
Q_DECLARE_METATYPE(Damage)

void tst_HostKeyStore::damagedEntry_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<Damage>("damage");

    // Longer than a file name may be, so the entry lies under a name that is not derived the plain
    // way; damage has to be noticed there too.
    const QString longAlias(300, QLatin1Char('l')); // a hashed file name
    QTest::newRow("garbage") << QStringLiteral("victim") << Damage::Garbage;
    QTest::newRow("truncated") << QStringLiteral("victim") << Damage::Truncated;
    QTest::newRow("truncated, long alias") << longAlias << Damage::Truncated;
    QTest::newRow("directory in its place") << QStringLiteral("victim") << Damage::Directory;
    // A read decodes the certificate up to its public key.
    QTest::newRow("certificate that is no sequence")
            << QStringLiteral("victim") << Damage::CertificateStart;
}

// A damaged entry counts as present and fails to be read; one that is a file can be
// deleted or generated over, a directory in its place refuses both.
void tst_HostKeyStore::damagedEntry()
{
    QFETCH(QString, alias);
    QFETCH(Damage, damage);

    // The entry is generated whole and damaged afterwards, so the test meets the real file name
    // and, except for the directory, the place where a real entry was.
    Calls setup;
    JavaCalls::generate(setup, params(alias));
    QVERIFY2(!setup.failed(), setup.describe());
    const QString path = HostControl::keyStoreEntryFile(alias);
    QFile file(path);
    switch (damage) {
    case Damage::Garbage:
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a key entry at all");
        file.close();
        break;
    case Damage::Truncated:
        QVERIFY(file.resize(file.size() / 2));
        break;
    case Damage::Directory:
        QVERIFY(file.remove());
        // The directory gets a child of its own, because an empty one could be removed by an
        // ordinary delete and the refusal would not be seen.
        QVERIFY(QDir().mkpath(path + QLatin1String("/inside")));
        break;
    case Damage::CertificateStart:
        // 0x31 is the DER tag of a set, where a certificate must begin with 0x30, a sequence.
        // Lengths and the other bytes stay right.
        QVERIFY(damageCertificate(alias, false, char(0x31)));
        break;
    }

    Calls calls;
    const QAndroidJniObject keyStore = JavaCalls::keyStore(calls);
    // Presence is answered without reading the content, so a damaged entry raises no exception
    // here; getEntry below is the call that fails.
    QVERIFY(JavaCalls::containsAlias(calls, keyStore, alias));
    QVERIFY2(!calls.failed(), calls.describe());
    Calls get;
    JavaCalls::getEntry(get, keyStore, alias);
    QCOMPARE(get.exceptionClass(), QStringLiteral("java.security.KeyStoreException"));

    // Generation comes before deletion. Where it succeeds it puts a good entry in the damaged
    // one's place, and deleteEntry then removes the file.
    Calls regenerate;
    JavaCalls::generate(regenerate, params(alias));
    Calls remove;
    JavaCalls::deleteEntry(remove, keyStore, alias);
    if (damage == Damage::Directory) {
        // The directory is met when the new entry is written, so the step is generateKeyPair and
        // not the initialisation before it.
        QCOMPARE(regenerate.step(), QStringLiteral("generateKeyPair"));
        QCOMPARE(regenerate.exceptionClass(), QStringLiteral("java.security.ProviderException"));
        QCOMPARE(remove.exceptionClass(), QStringLiteral("java.security.KeyStoreException"));
        // Neither failed call may have removed or replaced the directory.
        QVERIFY(QFileInfo(path).isDir());
    } else {
        QVERIFY2(!regenerate.failed(), regenerate.describe());
        QVERIFY2(!remove.failed(), remove.describe());
        QVERIFY(!JavaCalls::containsAlias(calls, keyStore, alias));
        QVERIFY(!QFileInfo::exists(path));
    }
    QVERIFY2(!calls.failed(), calls.describe());
}

// A read parses an entry's certificate only as far as its public key: one damaged further on
// (here its signature algorithm is no sequence) still gives the entry and its key pair, but
// no certificate from getCertificate, and the entry's certificate refuses the rest.
void tst_HostKeyStore::certificateDamagedPastKey()
{
    const QString alias = QStringLiteral("victim");
    Calls setup;
    JavaCalls::generate(setup, params(alias));
    const QAndroidJniObject before = JavaCalls::getEntry(setup, JavaCalls::keyStore(setup), alias);
    // Made while the entry is whole; decrypting it later shows that the private key is still the
    // same one.
    const QByteArray cipherText = JavaCalls::encrypt(setup, before, payload());
    QVERIFY2(!setup.failed(), setup.describe());
    // 0x05 is the DER tag for NULL, in place of the sequence that names the signature algorithm.
    // The public key lies before this byte, inside the tbsCertificate.
    QVERIFY(damageCertificate(alias, true, char(0x05)));

    Calls calls;
    const QAndroidJniObject keyStore = JavaCalls::keyStore(calls);
    const QAndroidJniObject entry = JavaCalls::getEntry(calls, keyStore, alias);
    QVERIFY2(!calls.failed(), calls.describe());
    QVERIFY(entry.isValid());
    // Decryption takes the private key, which has its own block in the file. Encryption takes the
    // public key through the entry's certificate, so that object still has to hand out its key.
    QCOMPARE(JavaCalls::decrypt(calls, entry, cipherText), payload());
    QCOMPARE(JavaCalls::encrypt(calls, entry, payload()).size(), 256);
    QVERIFY2(!calls.failed(), calls.describe());
    const QAndroidJniObject certificate = keyStore.callObjectMethod(
            "getCertificate", "(Ljava/lang/String;)Ljava/security/cert/Certificate;",
            QAndroidJniObject::fromString(alias).object());
    QVERIFY(calls.ok("getCertificate"));
    // The key store answers null without throwing, so a caller has to test the object and cannot
    // rely on an exception.
    QVERIFY(!certificate.isValid());

    // A separate record, since the failure is expected here: facts() asks the certificate for more
    // than its key.
    Calls facts;
    JavaCalls::facts(facts, entry);
    QCOMPARE(facts.exceptionClass(), QStringLiteral("java.lang.IllegalStateException"));
}

void tst_HostKeyStore::directoryChoice_data()
{
    // "@" stands for a fresh temporary directory; a null string for an unset variable.
    QTest::addColumn<QString>("explicitDir");
    QTest::addColumn<QString>("xdgDataHome");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("loadException");

    // The place used when neither variable gives a usable directory. "@/home" is what the test
    // sets HOME to.
    const QString home = QStringLiteral("@/home/.local/share/arcavel/host-keystore");
    // With both variables set, the explicit directory wins, and it is used as it stands, without
    // "arcavel/host-keystore" appended.
    QTest::newRow("explicit") << "@/explicit"
                              << "@/xdg"
                              << "@/explicit" << QString();
    QTest::newRow("XDG_DATA_HOME") << QString() << "@/xdg"
                                   << "@/xdg/arcavel/host-keystore" << QString();
    // A relative path is passed over in favour of HOME; otherwise the key store would move with
    // the working directory.
    QTest::newRow("relative XDG_DATA_HOME") << QString() << "relative/xdg" << home << QString();
    QTest::newRow("HOME") << QString() << QString() << home << QString();
    // Empty strings are not null, so both variables are set, to nothing. They must count as unset.
    QTest::newRow("empty variables") << ""
                                     << "" << home << QString();
    QTest::newRow("beneath a regular file") << "@/plain/keystore" << QString() << "@/plain/keystore"
                                            << "java.nio.file.NotDirectoryException";
}

void tst_HostKeyStore::directoryChoice()
{
    QFETCH(QString, explicitDir);
    QFETCH(QString, xdgDataHome);
    QFETCH(QString, expected);
    QFETCH(QString, loadException);

    // A regular file for the row that puts the key store beneath one. The other rows do not use
    // it.
    QFile plain(m_root->filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The value is taken by copy because replace() changes the string it is called on.
    const auto resolve
            = [this](QString value) { return value.replace(QLatin1Char('@'), m_root->path()); };
    // Starts from the real environment, which the child may need to find its VM, and then removes
    // both variables, so the settings of whoever runs the test do not decide the result.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), resolve(QStringLiteral("@/home")));
    env.remove(QStringLiteral("ARCAVEL_HOST_KEYSTORE_DIR"));
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    // isNull() and not isEmpty(): the row with empty variables must really set them.
    if (!explicitDir.isNull())
        env.insert(QStringLiteral("ARCAVEL_HOST_KEYSTORE_DIR"), resolve(explicitDir));
    if (!xdgDataHome.isNull())
        env.insert(QStringLiteral("XDG_DATA_HOME"), resolve(xdgDataHome));

    const Child child = runChild({"where"}, env);
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(QString::fromUtf8(field(child.out, "directory")), resolve(expected));
    if (loadException.isEmpty()) {
        QCOMPARE(field(child.out, "exception"), QByteArray());
        // Loading only notes the directory.
        QVERIFY(!QFileInfo::exists(resolve(expected)));
    } else {
        // The beginning alone is compared: the step and the class. What the exception says after
        // that is left open.
        QVERIFY2(field(child.out, "exception").startsWith("load: " + loadException.toUtf8()),
                 field(child.out, "exception"));
    }
}

void tst_HostKeyStore::builderValidation_data()
{
    // Builder steps: "context" (the activity) or "context:null"; "alias:TEXT",
    // "subject", "serial", "start:MS", "end:MS", each also as ":null"; "build".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("exception"); // empty: build() succeeds
    QTest::addColumn<QString>("message"); // compared when not empty

    const QString npe = QStringLiteral("java.lang.NullPointerException");
    const QString iae = QStringLiteral("java.lang.IllegalArgumentException");
    // A complete and valid sequence. The other rows that reach build() are made from it by
    // dropping or replacing a single step, so that one change accounts for the result.
    const QStringList complete {"context",    "alias:a",  "subject", "serial",
                                "start:1000", "end:2000", "build"};
    // Steps with a value are named with their colon, as in "start:", while "subject" and "serial"
    // have none in the complete list. A prefix that matched nothing would leave the sequence
    // valid, and the row would fail.
    const auto without = [&complete](const QString &prefix) {
        QStringList steps = complete;
        steps.erase(std::remove_if(steps.begin(), steps.end(),
                                   [&](const QString &s) { return s.startsWith(prefix); }),
                    steps.end());
        return steps;
    };
    const auto replaced = [&complete](const QString &prefix, const QString &step) {
        QStringList steps = complete;
        for (QString &s : steps) {
            if (s.startsWith(prefix))
                s = step;
        }
        return steps;
    };

    QTest::newRow("complete") << complete << QString() << QString();
    // The limit itself: an end equal to the start is accepted, while 999 against a start of 1000
    // is refused in the last row.
    QTest::newRow("equal dates") << replaced("end:", "end:1000") << QString() << QString();
    // A null is refused by the constructor or setter that receives it, so these rows end without
    // "build". A value that was left out is noticed by build(), with a different exception.
    QTest::newRow("null context") << QStringList {"context:null"} << npe << "context == null";
    QTest::newRow("null alias") << QStringList {"context", "alias:null"} << npe << "alias == null";
    QTest::newRow("null subject") << QStringList {"context", "subject:null"} << npe
                                  << "subject == null";
    QTest::newRow("null serial number")
            << QStringList {"context", "serial:null"} << npe << "serialNumber == null";
    QTest::newRow("null start date")
            << QStringList {"context", "start:null"} << npe << "startDate == null";
    QTest::newRow("null end date")
            << QStringList {"context", "end:null"} << npe << "endDate == null";
    // Replaces "alias:a" by "alias:" with nothing after the colon, which gives an empty Java
    // string and not null. The setter takes it and build() refuses it.
    QTest::newRow("empty alias") << replaced("alias:", "alias:") << iae << QString();
    QTest::newRow("no alias") << without("alias:") << iae << QString();
    QTest::newRow("no subject") << without("subject") << iae << QString();
    QTest::newRow("no serial number") << without("serial") << iae << QString();
    QTest::newRow("no start date") << without("start:") << iae << QString();
    QTest::newRow("no end date") << without("end:") << iae << QString();
    QTest::newRow("end before start") << replaced("end:", "end:999") << iae << QString();
}

void tst_HostKeyStore::builderValidation()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, exception);
    QFETCH(QString, message);

    const QByteArray returnsBuilder = "Landroid/security/KeyPairGeneratorSpec$Builder;";
    // Puts a JNI signature together. For "Ljava/util/Date;" it gives "(Ljava/util/Date;)" followed
    // by the builder's type, the form that the setters share.
    const auto setter = [&returnsBuilder](const char *argument) {
        return QByteArray("(") + argument + ')' + returnsBuilder;
    };
    Calls calls;
    QAndroidJniObject builder;
    QAndroidJniObject built;
    for (const QString &step : steps) {
        // Cut at the first colon: "start:1000" gives "start" and "1000". A step without a colon
        // has an empty value, which is not "null", so it gets its standard argument.
        const QString name = step.section(QLatin1Char(':'), 0, 0);
        const QString value = step.section(QLatin1Char(':'), 1);
        const bool null = value == QLatin1String("null");
        // Left as it is for a null step: object() of an empty QAndroidJniObject is a null
        // reference, which reaches Java as null.
        QAndroidJniObject argument;
        if (name == QLatin1String("context")) {
            builder = QAndroidJniObject("android/security/KeyPairGeneratorSpec$Builder",
                                        "(Landroid/content/Context;)V",
                                        null ? nullptr : QtAndroid::androidActivity().object());
        } else if (name == QLatin1String("alias")) {
            if (!null)
                argument = QAndroidJniObject::fromString(value);
            // The builder returned by the setter carries on the chain. After an exception it is
            // invalid, which is why the loop has to stop at once.
            builder = builder.callObjectMethod("setAlias", setter("Ljava/lang/String;"),
                                               argument.object());
        } else if (name == QLatin1String("subject")) {
            if (!null)
                argument = QAndroidJniObject("javax/security/auth/x500/X500Principal",
                                             "(Ljava/lang/String;)V",
                                             QAndroidJniObject::fromString("CN=x").object());
            builder = builder.callObjectMethod("setSubject",
                                               setter("Ljavax/security/auth/x500/X500Principal;"),
                                               argument.object());
        } else if (name == QLatin1String("serial")) {
            if (!null)
                argument = QAndroidJniObject::getStaticObjectField("java/math/BigInteger", "ONE",
                                                                   "Ljava/math/BigInteger;");
            builder = builder.callObjectMethod("setSerialNumber", setter("Ljava/math/BigInteger;"),
                                               argument.object());
        } else if (name == QLatin1String("start") || name == QLatin1String("end")) {
            if (!null)
                argument = JavaCalls::date(value.toLongLong());
            builder = builder.callObjectMethod(name == QLatin1String("start") ? "setStartDate"
                                                                              : "setEndDate",
                                               setter("Ljava/util/Date;"), argument.object());
        } else if (name == QLatin1String("build")) {
            built = builder.callObjectMethod("build", "()Landroid/security/KeyPairGeneratorSpec;");
        } else {
            QFAIL(qPrintable("unknown step " + step));
        }
        // Tested after each Java call, because JNI forbids most calls while an exception is
        // pending. The step's own text becomes the recorded step.
        if (!calls.ok(qPrintable(step)))
            break;
    }

    // exceptionClass() is empty when nothing has thrown, so the same comparison serves the rows
    // that expect success.
    QCOMPARE(calls.exceptionClass(), exception);
    if (!message.isEmpty())
        QCOMPARE(calls.exception(), exception + QLatin1String(": ") + message);
    if (exception.isEmpty()) {
        QCOMPARE(built.callObjectMethod<jstring>("getKeystoreAlias").toString(),
                 QStringLiteral("a"));
        QVERIFY(calls.ok("getKeystoreAlias"));
    }
}

// A caller's Date, changed after it was handed over or handed out, leaves the built parameters
// alone.
void tst_HostKeyStore::specCopiesDates()
{
    const char *returnsBuilder = "Landroid/security/KeyPairGeneratorSpec$Builder;";
    Calls calls;
    const QAndroidJniObject start = JavaCalls::date(1000);
    const QAndroidJniObject end = JavaCalls::date(2000);
    QAndroidJniObject builder("android/security/KeyPairGeneratorSpec$Builder",
                              "(Landroid/content/Context;)V",
                              QtAndroid::androidActivity().object());
    // The returned builder is dropped here, unlike in builderValidation(): the setters change the
    // object they are called on, so build() below sees their values.
    builder.callObjectMethod("setAlias", QByteArray("(Ljava/lang/String;)") + returnsBuilder,
                             QAndroidJniObject::fromString(QStringLiteral("a")).object());
    QVERIFY(calls.ok("setAlias"));
    builder.callObjectMethod(
            "setSubject", QByteArray("(Ljavax/security/auth/x500/X500Principal;)") + returnsBuilder,
            QAndroidJniObject("javax/security/auth/x500/X500Principal", "(Ljava/lang/String;)V",
                              QAndroidJniObject::fromString(QStringLiteral("CN=x")).object())
                    .object());
    QVERIFY(calls.ok("setSubject"));
    builder.callObjectMethod("setSerialNumber",
                             QByteArray("(Ljava/math/BigInteger;)") + returnsBuilder,
                             QAndroidJniObject::getStaticObjectField("java/math/BigInteger", "ONE",
                                                                     "Ljava/math/BigInteger;")
                                     .object());
    QVERIFY(calls.ok("setSerialNumber"));
    builder.callObjectMethod("setStartDate", QByteArray("(Ljava/util/Date;)") + returnsBuilder,
                             start.object());
    QVERIFY(calls.ok("setStartDate"));
    builder.callObjectMethod("setEndDate", QByteArray("(Ljava/util/Date;)") + returnsBuilder,
                             end.object());
    QVERIFY(calls.ok("setEndDate"));
    // Changed between the setter and build(), so the builder must have taken its own copy when the
    // date was handed in.
    start.callMethod<void>("setTime", "(J)V", jlong(5));
    QVERIFY(calls.ok("setTime"));
    const QAndroidJniObject built
            = builder.callObjectMethod("build", "()Landroid/security/KeyPairGeneratorSpec;");
    QVERIFY(calls.ok("build"));
    // Changed after build(), which covers the other end: the finished parameters must not refer to
    // the caller's object either.
    end.callMethod<void>("setTime", "(J)V", jlong(6));
    QVERIFY(calls.ok("setTime"));
    const QAndroidJniObject handedOut = built.callObjectMethod("getEndDate", "()Ljava/util/Date;");
    QVERIFY(calls.ok("getEndDate"));
    // Changes a date that a getter returned. The second getEndDate below must still give 2000, so
    // the getter hands out copies.
    handedOut.callMethod<void>("setTime", "(J)V", jlong(7));
    QVERIFY(calls.ok("setTime"));

    const QAndroidJniObject startDate
            = built.callObjectMethod("getStartDate", "()Ljava/util/Date;");
    QVERIFY(calls.ok("getStartDate"));
    QCOMPARE(startDate.callMethod<jlong>("getTime"), jlong(1000));
    QVERIFY(calls.ok("getTime"));
    const QAndroidJniObject endDate = built.callObjectMethod("getEndDate", "()Ljava/util/Date;");
    QVERIFY(calls.ok("getEndDate"));
    QCOMPARE(endDate.callMethod<jlong>("getTime"), jlong(2000));
    QVERIFY(calls.ok("getTime"));
}

// The first two go through the same initialize() overload, KeySize through the one that takes a
// number, and NotInitialised leaves the call out.
enum class Misuse { NullSpec, OtherSpec, KeySize, NotInitialised };
Q_DECLARE_METATYPE(Misuse)

void tst_HostKeyStore::generatorNeedsSpec_data()
{
    QTest::addColumn<Misuse>("misuse");
    QTest::addColumn<QString>("exception");

    QTest::newRow("null parameters")
            << Misuse::NullSpec << "java.security.InvalidAlgorithmParameterException";
    QTest::newRow("other parameters")
            << Misuse::OtherSpec << "java.security.InvalidAlgorithmParameterException";
    QTest::newRow("key size") << Misuse::KeySize << "java.security.InvalidParameterException";
    QTest::newRow("not initialised") << Misuse::NotInitialised << "java.lang.IllegalStateException";
}

void tst_HostKeyStore::generatorNeedsSpec()
{
    QFETCH(Misuse, misuse);
    QFETCH(QString, exception);

    Calls setup;
    const QAndroidJniObject generator = QAndroidJniObject::callStaticObjectMethod(
            "java/security/KeyPairGenerator", "getInstance",
            "(Ljava/lang/String;Ljava/lang/String;)Ljava/security/KeyPairGenerator;",
            QAndroidJniObject::fromString(QStringLiteral("RSA")).object(),
            QAndroidJniObject::fromString(QStringLiteral("AndroidKeyStore")).object());
    QVERIFY(setup.ok("KeyPairGenerator.getInstance"));
    // Stays empty except for OtherSpec, so in the NullSpec case its object() passes null to
    // initialize().
    QAndroidJniObject otherSpec;
    if (misuse == Misuse::OtherSpec) {
        // 2048 bits with F4 are parameters that an ordinary RSA generator takes, so the refusal
        // comes from their type and not from their values.
        otherSpec = QAndroidJniObject(
                "java/security/spec/RSAKeyGenParameterSpec", "(ILjava/math/BigInteger;)V",
                jint(2048),
                QAndroidJniObject::getStaticObjectField("java/security/spec/RSAKeyGenParameterSpec",
                                                        "F4", "Ljava/math/BigInteger;")
                        .object());
        QVERIFY2(setup.ok("RSAKeyGenParameterSpec"), setup.describe());
    }

    Calls calls;
    switch (misuse) {
    case Misuse::NullSpec:
    case Misuse::OtherSpec:
        generator.callMethod<void>("initialize", "(Ljava/security/spec/AlgorithmParameterSpec;)V",
                                   otherSpec.object());
        break;
    case Misuse::KeySize:
        generator.callMethod<void>("initialize", "(I)V", jint(2048));
        break;
    case Misuse::NotInitialised:
        generator.callObjectMethod("generateKeyPair", "()Ljava/security/KeyPair;");
        break;
    }
    // One test serves the four cases, because each makes a single Java call on the generator.
    calls.ok("call");
    QCOMPARE(calls.exceptionClass(), exception);
    Calls after;
    // A refused generator must not have stored an entry.
    QCOMPARE(JavaCalls::aliases(after, JavaCalls::keyStore(after)), QStringList());
    QVERIFY2(!after.failed(), after.describe());
}

void tst_HostKeyStore::activitySwitch()
{
    const QAndroidJniObject activity = QtAndroid::androidActivity();
    QVERIFY(activity.isValid());
    const QAndroidJniObject className = activity.callObjectMethod("getClass", "()Ljava/lang/Class;")
                                                .callObjectMethod<jstring>("getName");
    QCOMPARE(className.toString(), QStringLiteral("android.app.Activity"));
    // Compares the Java objects and not the wrappers: with an activity present, the context is
    // that same object.
    QVERIFY(QtAndroid::androidContext() == activity);

    HostControl::setActivityAvailable(false);
    QVERIFY(!QtAndroid::androidActivity().isValid());
    // A missing activity is reported by an invalid object alone, with no Java exception left
    // behind.
    QCOMPARE(HostControl::takeJavaException(), QString());
    const QAndroidJniObject context = QtAndroid::androidContext();
    QVERIFY(context.isValid());
    // Without an activity there is still a context, but another object, so code that needs just a
    // context goes on working.
    QVERIFY(context != activity);
    // Key generation without an activity fails where Android's does: at the builder.
    Calls calls;
    // The parameters are complete except for the activity, so the null context is what the builder
    // refuses, before a setter runs.
    JavaCalls::generatorSpec(calls, params(QStringLiteral("no activity")));
    QCOMPARE(calls.step(), QStringLiteral("Builder"));
    QCOMPARE(calls.exception(), QStringLiteral("java.lang.NullPointerException: context == null"));

    HostControl::setActivityAvailable(true);
    // Switching back gives the same activity object as before, not a new one.
    QVERIFY(QtAndroid::androidActivity() == activity);
}

namespace {

// The kinds of call that apiLevels() makes. The column "argument" is an alias for four of them and
// a locale tag for Certificate.
enum class LevelCase { DeleteMissing, DeletePresent, Certificate, Alias, FailingContainsAlias };

// Sets the Java default locale for the scope, as an application's user does.
class DefaultLocale
{
public:
    // The old default is read in the initialiser, before the body replaces it; the other way round
    // the destructor would restore the new one.
    explicit DefaultLocale(const QString &tag)
        : m_saved(QAndroidJniObject::callStaticObjectMethod("java/util/Locale", "getDefault",
                                                            "()Ljava/util/Locale;"))
    {
        set(QAndroidJniObject::callStaticObjectMethod("java/util/Locale", "forLanguageTag",
                                                      "(Ljava/lang/String;)Ljava/util/Locale;",
                                                      QAndroidJniObject::fromString(tag).object()));
    }
    ~DefaultLocale() { set(m_saved); }
    // A copy would restore the saved locale a second time, at a moment of its own.
    DefaultLocale(const DefaultLocale &) = delete;
    DefaultLocale &operator=(const DefaultLocale &) = delete;

private:
    static void set(const QAndroidJniObject &locale)
    {
        QAndroidJniObject::callStaticMethod<void>("java/util/Locale", "setDefault",
                                                  "(Ljava/util/Locale;)V", locale.object());
    }

    QAndroidJniObject m_saved;
};

} // namespace

Q_DECLARE_METATYPE(LevelCase)

// Where devices of one API level differ, the host key store behaves as they do, and
// Build.VERSION.SDK_INT names the level. argument: the alias, or the default locale's tag;
// failure: what the exception of the call says (empty: it succeeds).
void tst_HostKeyStore::apiLevels_data()
{
    QTest::addColumn<LevelCase>("which");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("failure");

    const QString keyNotFound = QStringLiteral("java.security.KeyStoreException: the key-store "
                                               "daemon answered KEY_NOT_FOUND");
    // The rows stand on both sides of each change: levels 23 to 30 refuse to delete what is
    // missing, 22 and below and 31 and above accept it.
    const auto missing = [&](const char *name, int level, bool throws) {
        QTest::newRow(name) << LevelCase::DeleteMissing << level << "never/written"
                            << (throws ? keyNotFound : QString());
    };
    missing("delete missing, 21", 21, false);
    missing("delete missing, 22", 22, false);
    missing("delete missing, 23", 23, true);
    missing("delete missing, 28", 28, true);
    missing("delete missing, 30", 30, true);
    missing("delete missing, 31", 31, false);
    missing("delete missing, 36", 36, false);
    // Deleting an entry that exists works at a level where deleting a missing one throws.
    QTest::newRow("delete present, 23") << LevelCase::DeletePresent << 23 << "there"
                                        << "";

    const QString invalidDate = QStringLiteral("invalid date string");
    // ar-EG, fa-IR and ar fail up to level 23 and pass from 24 on. en-US and th-TH pass at the old
    // levels too, so a locale other than English is not enough to make the call fail.
    const auto certificate = [&](const char *name, int level, const char *locale, bool fails) {
        QTest::newRow(name) << LevelCase::Certificate << level << locale
                            << (fails ? invalidDate : QString());
    };
    certificate("certificate ar-EG, 21", 21, "ar-EG", true);
    certificate("certificate fa-IR, 23", 23, "fa-IR", true);
    certificate("certificate ar, 23", 23, "ar", true);
    certificate("certificate ar-EG, 24", 24, "ar-EG", false);
    certificate("certificate fa-IR, 36", 36, "fa-IR", false);
    certificate("certificate en-US, 21", 21, "en-US", false);
    certificate("certificate th-TH, 23", 23, "th-TH", false);

    // The daemon's file name "10000_USRPKEY_<alias>", "." and "chr_" more on 23-30, within
    // 255 bytes; "/" and every non-ASCII byte count twice.
    const QString tooLong = QStringLiteral("java.security.ProviderException: the key-store daemon "
                                           "cannot make the file");
    // The prefix takes 14 of the 255 bytes, which leaves 241 on levels 21 and 22. The five more on
    // 23 to 30 leave 236. The numbers in the row names are lengths after escaping.
    const auto alias = [&](const char *name, int level, const QString &text, bool fails) {
        QTest::newRow(name) << LevelCase::Alias << level << text << (fails ? tooLong : QString());
    };
    const QString e = QString::fromUtf8("\u00e9"); // two UTF-8 bytes: four characters
    alias("alias of 241, 21", 21, QString(241, QLatin1Char('a')), false);
    alias("alias of 242, 21", 21, QString(242, QLatin1Char('a')), true);
    alias("alias of 237, 22", 22, QString(237, QLatin1Char('a')), false);
    alias("alias of 236, 23", 23, QString(236, QLatin1Char('a')), false);
    alias("alias of 237, 30", 30, QString(237, QLatin1Char('a')), true);
    // 117 + 117 letters and a slash that counts twice make 236, which just fits. With 118 letters
    // on either side it is 238.
    alias("alias of 236 with a slash, 28", 28,
          QString(117, QLatin1Char('a')) + QLatin1Char('/') + QString(117, QLatin1Char('b')),
          false);
    alias("alias of 238 with a slash, 28", 28,
          QString(118, QLatin1Char('a')) + QLatin1Char('/') + QString(118, QLatin1Char('b')), true);
    // 59 times 4 is 236 and fits; 60 times 4 is 240 and does not. From level 31 on this limit is
    // gone, as the aliases of 1000 and 1200 show.
    alias("non-ASCII alias of 236, 23", 23, e.repeated(59), false);
    alias("non-ASCII alias of 240, 23", 23, e.repeated(60), true);
    alias("alias of 1000, 31", 31, QString(1000, QLatin1Char('a')), false);
    alias("non-ASCII alias of 1200, 36", 36, e.repeated(300), false);

    // Up to level 30 the error reaches the caller. From 31 on it is swallowed and the answer is
    // false, so a caller cannot tell it from an absent alias.
    const auto contains = [&](const char *name, int level, bool throws) {
        QTest::newRow(name) << LevelCase::FailingContainsAlias << level << "there"
                            << (throws ? QStringLiteral("java.security.ProviderException")
                                       : QString());
    };
    contains("failing containsAlias, 21", 21, true);
    contains("failing containsAlias, 30", 30, true);
    contains("failing containsAlias, 31", 31, false);
    contains("failing containsAlias, 36", 36, false);
}

void tst_HostKeyStore::apiLevels()
{
    QFETCH(LevelCase, which);
    QFETCH(int, level);
    QFETCH(QString, argument);
    QFETCH(QString, failure);

    HostControl::setApiLevel(level);
    // The level has to show in the Java field too, since that is where code under test reads it.
    QCOMPARE(sdkInt(), level);
    QCOMPARE(HostControl::apiLevel(), level);

    // calls takes the call whose result the row describes, setup the calls around it. An expected
    // failure thus does not stop the later lookups, and a broken preparation is not mistaken for
    // it.
    Calls calls;
    Calls setup;
    switch (which) {
    case LevelCase::DeleteMissing:
        JavaCalls::deleteEntry(calls, JavaCalls::keyStore(setup), argument);
        break;
    case LevelCase::DeletePresent: {
        JavaCalls::generate(setup, params(argument));
        const QAndroidJniObject keyStore = JavaCalls::keyStore(setup);
        JavaCalls::deleteEntry(calls, keyStore, argument);
        QVERIFY(!JavaCalls::containsAlias(setup, keyStore, argument));
        break;
    }
    case LevelCase::Certificate: {
        // Lives to the end of this block, so the generation runs under the row's locale and the
        // one before is back for the checks that follow.
        const DefaultLocale locale(argument);
        JavaCalls::generate(calls, params(QStringLiteral("dated")));
        break;
    }
    case LevelCase::Alias: {
        JavaCalls::generate(calls, params(argument));
        const QAndroidJniObject keyStore = JavaCalls::keyStore(setup);
        // A failed generation leaves nothing behind.
        QCOMPARE(JavaCalls::containsAlias(setup, keyStore, argument), failure.isEmpty());
        break;
    }
    case LevelCase::FailingContainsAlias: {
        JavaCalls::generate(setup, params(argument));
        const QAndroidJniObject keyStore = JavaCalls::keyStore(setup);
        // Armed after the generation and after the key store is opened, so the next containsAlias
        // is the call that meets it.
        HostControl::failNext(HostControl::Fault::KeyStoreContainsAlias);
        const bool found = JavaCalls::containsAlias(calls, keyStore, argument);
        // Swallowed, the error answers "absent"; the fault is used up either way.
        QVERIFY(!found);
        // The same question again, now answered truthfully: the entry was there and the fault is
        // gone, at the levels that throw and at those that do not.
        QVERIFY(JavaCalls::containsAlias(setup, keyStore, argument));
        break;
    }
    }
    QVERIFY2(!setup.failed(), setup.describe());
    if (failure.isEmpty()) {
        QVERIFY2(!calls.failed(), calls.describe());
    } else {
        // A part of the text is enough, as the columns hold a message without its class, a class
        // without its message, or both.
        QVERIFY2(calls.exception().contains(failure), calls.describe());
    }
    // That the call succeeded does not show that the dates were written correctly, so the start
    // date is read back from the stored certificate.
    if (which == LevelCase::Certificate && failure.isEmpty()) {
        Calls check;
        const QAndroidJniObject entry
                = JavaCalls::getEntry(check, JavaCalls::keyStore(check), QStringLiteral("dated"));
        QCOMPARE(JavaCalls::facts(check, entry).notBeforeMs / 1000, s_startMs / 1000);
        QVERIFY2(!check.failed(), check.describe());
    }
}

void tst_HostKeyStore::apiLevelFromEnvironment_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("sdk");
    QTest::addColumn<QString>("exception");

    // The value is null for an unset variable, which gives the newest level, 36. A value that is
    // refused gives 36 as well, but load then throws, so the mistake does not pass unnoticed.
    QTest::newRow("23") << "23" << 23 << "";
    QTest::newRow("21") << "21" << 21 << "";
    QTest::newRow("unset") << QString() << 36 << "";
    const QString refused = QStringLiteral("load: java.io.IOException: ARCAVEL_HOST_API_LEVEL=%1: "
                                           "not an Android API level from 21 to 36");
    // 20 and 37 lie just outside the accepted range. "23x" shows that a number with something
    // after it is refused and not read as 23.
    QTest::newRow("20") << "20" << 36 << refused.arg(20);
    QTest::newRow("37") << "37" << 36 << refused.arg(37);
    QTest::newRow("not a number") << "23x" << 36 << refused.arg(QStringLiteral("23x"));
}

void tst_HostKeyStore::apiLevelFromEnvironment()
{
    QFETCH(QString, value);
    QFETCH(int, sdk);
    QFETCH(QString, exception);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed first, so a level set in the surrounding environment does not reach the row that
    // expects none.
    env.remove(QStringLiteral("ARCAVEL_HOST_API_LEVEL"));
    if (!value.isNull())
        env.insert(QStringLiteral("ARCAVEL_HOST_API_LEVEL"), value);
    const Child child = runChild({"level"}, env);
    // The child ends with 0 even when load has thrown; the refusal is found in the "exception"
    // line.
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(field(child.out, "sdk").toInt(), sdk);
    QCOMPARE(QString::fromUtf8(field(child.out, "exception")), exception);
}

// Written out instead of generated by a QTest macro because the same program also plays the child.
// The branch has to come before qExec(), which would take "--child" for an option of its own.
int main(int argc, char *argv[])
{
    // Made before the branch, as both sides need it: the child for arguments(), the test for the
    // path that runChild() starts.
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return childMain(app.arguments().mid(2));
    tst_HostKeyStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostkeystore.moc"
