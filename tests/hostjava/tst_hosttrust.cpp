// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// What the host "AndroidKeyStore" trusts, through JNI on the real VM: a key-store directory
// that another user could change (owned by them, writable by group or others, reached
// through a symbolic link to such a place, or below such a directory) is refused at load
// and by the key-pair generator; entry files that others can reach, or that are links or
// not the user's, are not read. Directories owned by another user need root (chown), the
// rest works for root too, since the check is the key store's own, not the kernel's.

#include "hostcontrol.h"
#include "javacalls.h"
#include "testskip.h"

#include <QAndroidJniEnvironment>
#include <QAndroidJniObject>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Used as both uid and gid by giveAway. The expected messages in the data tables spell it out as
// "owned by uid 65534", so changing it here means changing those strings too.
const uint s_otherUser = 65534;

// The start and end are fixed, so two calls with the same alias give equal parameters.
// linkMovedBetweenLoadAndGeneration relies on the alias alone to aim two generations at the same
// entry.
SpecParams params(const QString &alias)
{
    SpecParams p;
    p.alias = alias;
    p.startMs = 1700000000000;
    p.endMs = 4800000000000;
    return p;
}

// Asks for the effective uid, since that is the one chown is judged by. Rows and tests that need
// root are skipped on its answer before they change anything.
bool isRoot()
{
    return ::geteuid() == 0;
}

// chmod is not subject to the umask, so the mode is set exactly as given, including the sticky bit
// in 01777. It follows symbolic links.
bool setMode(const QString &path, uint mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Needs root, so callers check isRoot first. The group changes along with the owner, and a
// symbolic link would be followed to its target.
bool giveAway(const QString &path)
{
    return ::chown(QFile::encodeName(path).constData(), s_otherUser, s_otherUser) == 0;
}

// mkdir alone is cut down by the umask: with 022, a wanted 0777 would end up as 0755 and a
// "writable by others" case would no longer be one. The chmod afterwards makes the mode exact.
// Only one level is made, and an existing directory counts as failure.
bool makeDirectory(const QString &path, uint mode)
{
    return QDir().mkdir(path) && setMode(path, mode);
}

// Hidden and system entries are included so that a leftover temporary file or a dangling link
// shows up too. A directory that does not exist gives an empty list, which is why the refusal
// cases can compare with an empty list even where the key store is missing.
QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                               | QDir::NoDotAndDotDot);
}

// The pending exception and its causes, each as its toString(), cleared.
QStringList takeExceptionChain()
{
    QAndroidJniEnvironment env;
    if (!env->ExceptionCheck())
        return QStringList();
    const jthrowable pending = env->ExceptionOccurred();
    // Must come before the toString and getCause calls below, because JNI does not allow ordinary
    // calls while an exception is pending. The reference fetched above stays valid after clearing.
    env->ExceptionClear();
    QAndroidJniObject thrown = QAndroidJniObject::fromLocalRef(pending);
    QStringList chain;
    // getCause gives null at the end of the chain, which makes the object invalid and ends the
    // loop. The bound of 8 stops a chain of causes that loops back on itself. The outermost
    // exception is at index 0 and its direct cause at index 1.
    while (thrown.isValid() && chain.size() < 8) {
        chain << thrown.callObjectMethod<jstring>("toString").toString();
        thrown = thrown.callObjectMethod("getCause", "()Ljava/lang/Throwable;");
    }
    return chain;
}

// getEntry as the library calls it; the exception chain when it throws.
QStringList getEntryFailure(const QAndroidJniObject &keyStore, const QString &alias)
{
    // The returned entry is dropped, as only the exception matters here. It is left pending for
    // takeExceptionChain, so no other JNI call may come between the two. An empty list means that
    // getEntry did not throw.
    keyStore.callObjectMethod("getEntry",
                              "(Ljava/lang/String;Ljava/security/KeyStore$ProtectionParameter;)"
                              "Ljava/security/KeyStore$Entry;",
                              QAndroidJniObject::fromString(alias).object(), jobject(nullptr));
    return takeExceptionChain();
}

} // namespace

// How the fixture is changed before the key store is used. The key store is parent/keystore
// below the test's temporary directory; "elsewhere" is a directory beside parent.
enum class Place {
    ReadableByAll,
    WritableByGroup,
    WritableByOthers,
    OwnedByOther,
    ParentWritableByOthers,
    ParentStickyOfRoot,
    ParentStickyOfOther,
    ParentOwnedByOther,
    MissingBelowWritable,
    LinkToWritable,
    LinkToOther,
    LinkToTrusted,
    MissingBelowLinkToWritable,
};
// Lets QtTest carry the enum in a data column and QFETCH read it back. The macro has to stand at
// global scope, so the enum is outside the unnamed namespace.
Q_DECLARE_METATYPE(Place)

enum class EntryFile {
    // These are changes to an entry file that the key store itself has just written, so a refusal
    // can only come from the change.
    OwnerOnly,
    GroupReadable,
    OthersReadable,
    GroupWritable,
    OwnedByOther,
    Link
};
Q_DECLARE_METATYPE(EntryFile)

class tst_HostTrust : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init and cleanup around each data row, not just each test function, so a row
    // never sees modes, owners or links left by an earlier one.
    void init();
    void cleanup();

    void keyStoreDirectory_data();
    void keyStoreDirectory();
    void entryFile_data();
    void entryFile();
    void directoryTakenAfterLoad();
    void linkMovedBetweenLoadAndGeneration();

private:
    // Only composes the name; nothing is created. Valid once init has set m_root.
    QString path(const QString &relative) const { return m_root->filePath(relative); }

    QScopedPointer<QTemporaryDir> m_root;
    // The name under which the key store is configured. It stays the same when a test puts a
    // symbolic link in its place, so it may differ from where the entries really are.
    QString m_keyStore;
};

void tst_HostTrust::init()
{
    HostControl::reset();
    m_root.reset(new QTemporaryDir);
    QVERIFY(m_root->isValid());
    m_keyStore = path(QStringLiteral("parent/keystore"));
    // The tests change the mode of this directory or rmdir it straight away, so they count on it
    // being there and empty after this call.
    HostControl::setKeyStoreDirectory(m_keyStore);
}

void tst_HostTrust::cleanup()
{
    HostControl::reset();
}

void tst_HostTrust::keyStoreDirectory_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<bool>("needsRoot");
    // The path named by the refusal, below the temporary directory; empty: accepted.
    QTest::addColumn<QString>("refused");
    // A part of the exception's message, looked for with contains; empty in the accepted rows.
    QTest::addColumn<QString>("reason");

    const QString writable = QStringLiteral("writable by group or others");
    const QString notSticky = QStringLiteral("not a root-owned sticky directory");
    QTest::newRow("readable by all") << Place::ReadableByAll << false << QString() << QString();
    // 0770 has the group's write bit (0770 & 022 is 020) and 0703 in the next row has that of
    // others (002), so the two bits are tested apart. 0755 in the row above has neither and is
    // accepted.
    QTest::newRow("writable by group")
            << Place::WritableByGroup << false << "parent/keystore" << writable + " (mode 0770)";
    QTest::newRow("writable by others")
            << Place::WritableByOthers << false << "parent/keystore" << writable + " (mode 0703)";
    QTest::newRow("owned by another user") << Place::OwnedByOther << true << "parent/keystore"
                                           << "owned by uid 65534";
    QTest::newRow("parent writable by others")
            << Place::ParentWritableByOthers << false << "parent" << notSticky;
    // Accepted although 01777 is writable by everyone: in a sticky directory only root, the
    // directory's owner or the entry's owner can rename or delete an entry, and here the
    // directory's owner is root.
    QTest::newRow("parent sticky, root's")
            << Place::ParentStickyOfRoot << true << QString() << QString();
    QTest::newRow("parent sticky, another user's") << Place::ParentStickyOfOther << true << "parent"
                                                   << "owned by uid 65534";
    // The mode is a plain 0755, but a directory's owner can rename or replace what is in it, so
    // the owner alone is reason enough.
    QTest::newRow("parent owned by another user") << Place::ParentOwnedByOther << true << "parent"
                                                  << "owned by uid 65534";
    QTest::newRow("missing, below a directory writable by others")
            << Place::MissingBelowWritable << false << "parent" << notSticky;
    // The refusal names the directory the link leads to, not the link. Here that directory is the
    // key store itself, hence the plain "writable" reason; in the last row it is only a parent of
    // the missing key store, and the sticky rule applies instead.
    QTest::newRow("link to a directory writable by others")
            << Place::LinkToWritable << false << "elsewhere" << writable;
    QTest::newRow("link to another user's directory") << Place::LinkToOther << true << "elsewhere"
                                                      << "owned by uid 65534";
    QTest::newRow("link to a directory of the user's")
            << Place::LinkToTrusted << false << QString() << QString();
    QTest::newRow("missing, below a link to a directory writable by others")
            << Place::MissingBelowLinkToWritable << false << "elsewhere" << notSticky;
}

void tst_HostTrust::keyStoreDirectory()
{
    QFETCH(Place, place);
    QFETCH(bool, needsRoot);
    QFETCH(QString, refused);
    QFETCH(QString, reason);
    if (needsRoot && !isRoot())
        ARCAVEL_SKIP("needs root, to hand a directory to another user or to have a root-owned one");

    const QString parent = path(QStringLiteral("parent"));
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    // Where the entries would go, once links are followed.
    QString target = m_keyStore;
    switch (place) {
    case Place::ReadableByAll:
        QVERIFY(setMode(m_keyStore, 0755));
        break;
    case Place::WritableByGroup:
        QVERIFY(setMode(m_keyStore, 0770));
        break;
    case Place::WritableByOthers:
        QVERIFY(setMode(m_keyStore, 0703));
        break;
    case Place::OwnedByOther:
        QVERIFY(giveAway(m_keyStore));
        break;
    case Place::ParentWritableByOthers:
        QVERIFY(setMode(parent, 0777));
        break;
    case Place::ParentStickyOfRoot:
        // The row runs only as root, so parent, made by this process, already belongs to root and
        // needs no chown.
        QVERIFY(setMode(parent, 01777));
        break;
    case Place::ParentStickyOfOther:
        QVERIFY(giveAway(parent));
        QVERIFY(setMode(parent, 01777));
        break;
    case Place::ParentOwnedByOther:
        QVERIFY(giveAway(parent));
        QVERIFY(setMode(parent, 0755));
        break;
    case Place::MissingBelowWritable:
        // With the key store gone, the nearest directory that exists is parent, and that is the
        // one the refusal must name.
        QVERIFY(QDir().rmdir(m_keyStore));
        QVERIFY(setMode(parent, 0777));
        break;
    case Place::LinkToWritable:
    case Place::LinkToOther:
    case Place::LinkToTrusted:
        QVERIFY(QDir().rmdir(m_keyStore));
        // Only the writable case gets 0777. The directory given away keeps 0700, so its owner is
        // the only thing wrong with it.
        QVERIFY(makeDirectory(elsewhere, place == Place::LinkToWritable ? 0777 : 0700));
        if (place == Place::LinkToOther)
            QVERIFY(giveAway(elsewhere));
        QVERIFY(QFile::link(elsewhere, m_keyStore));
        target = elsewhere;
        break;
    case Place::MissingBelowLinkToWritable:
        // All of parent goes, so that the link can take its name. The configured parent/keystore
        // then leads to elsewhere/keystore, which does not exist yet.
        QVERIFY(QDir(parent).removeRecursively());
        QVERIFY(makeDirectory(elsewhere, 0777));
        QVERIFY(QFile::link(elsewhere, parent));
        target = elsewhere + QStringLiteral("/keystore");
        break;
    }

    Calls open;
    const QAndroidJniObject keyStore = JavaCalls::keyStore(open);
    Calls generation;
    // Runs even when the load above has failed. Its own Calls object keeps its result apart, so
    // the generator's refusal can be checked independently of the load's.
    JavaCalls::generate(generation, params(QStringLiteral("trust/new")));
    if (refused.isEmpty()) {
        QVERIFY2(!open.failed(), open.describe());
        QVERIFY2(!generation.failed(), generation.describe());
        Calls calls;
        // Asked of the key store object loaded before the generation, which must see the new pair
        // without being loaded again.
        QVERIFY(JavaCalls::getEntry(calls, keyStore, QStringLiteral("trust/new")).isValid());
        QVERIFY2(!calls.failed(), calls.describe());
        // One key pair is one file, with nothing temporary left beside it.
        QCOMPARE(entriesOf(target).size(), 1);
        return;
    }

    // One exception, naming the path and why.
    QCOMPARE(open.step(), QStringLiteral("load"));
    QCOMPARE(open.exceptionClass(), QStringLiteral("java.nio.file.AccessDeniedException"));
    // For the 0770 row this gives "java.nio.file.AccessDeniedException: ", the full path of
    // parent/keystore and ": host key store "; the reason "writable by group or others (mode
    // 0770)" is then looked for in the rest.
    const QString prefix = QStringLiteral("java.nio.file.AccessDeniedException: ") + path(refused)
            + QStringLiteral(": host key store ");
    QVERIFY2(open.exception().startsWith(prefix), open.describe());
    QVERIFY2(open.exception().contains(reason), open.describe());
    // The generator refuses it as well, and nothing is written there.
    QCOMPARE(generation.step(), QStringLiteral("generateKeyPair"));
    QCOMPARE(generation.exceptionClass(), QStringLiteral("java.security.ProviderException"));
    QCOMPARE(entriesOf(target), QStringList());
}

void tst_HostTrust::entryFile_data()
{
    QTest::addColumn<EntryFile>("damage");
    QTest::addColumn<bool>("needsRoot");
    QTest::addColumn<QString>("reason"); // empty: the entry is used

    QTest::newRow("owner only") << EntryFile::OwnerOnly << false << QString();
    // Stricter than for the directory: reading alone is enough to refuse, so the bits that count
    // are 077, not 022. 0640 leaves 040, 0604 leaves 004 and 0620 leaves 020.
    QTest::newRow("readable by group")
            << EntryFile::GroupReadable << false << "accessible by group or others (mode 0640)";
    QTest::newRow("readable by others")
            << EntryFile::OthersReadable << false << "accessible by group or others (mode 0604)";
    QTest::newRow("writable by group")
            << EntryFile::GroupWritable << false << "accessible by group or others (mode 0620)";
    // The "not by uid 0" part can be fixed text because this row runs only as root.
    QTest::newRow("owned by another user")
            << EntryFile::OwnedByOther << true << "owned by uid 65534, not by uid 0";
    // The file behind the link is the user's own and otherwise untouched, so being a link is the
    // whole reason.
    QTest::newRow("link to the user's own entry file")
            << EntryFile::Link << false << "a symbolic link";
}

// A refused entry file is not read, but it counts as present and can be deleted, after which
// a new key pair can be made.
void tst_HostTrust::entryFile()
{
    QFETCH(EntryFile, damage);
    QFETCH(bool, needsRoot);
    QFETCH(QString, reason);
    if (needsRoot && !isRoot())
        ARCAVEL_SKIP("needs root, to hand a file to another user");

    const QString alias = QStringLiteral("trust/entry");
    Calls setup;
    JavaCalls::generate(setup, params(alias));
    QVERIFY2(!setup.failed(), setup.describe());
    const QString file = HostControl::keyStoreEntryFile(alias);
    const QString moved = path(QStringLiteral("moved.entry"));
    switch (damage) {
    case EntryFile::OwnerOnly:
        QVERIFY(setMode(file, 0600));
        break;
    case EntryFile::GroupReadable:
        QVERIFY(setMode(file, 0640));
        break;
    case EntryFile::OthersReadable:
        QVERIFY(setMode(file, 0604));
        break;
    case EntryFile::GroupWritable:
        QVERIFY(setMode(file, 0620));
        break;
    case EntryFile::OwnedByOther:
        QVERIFY(giveAway(file));
        break;
    case EntryFile::Link:
        // The file moves out of the key store but stays in the same temporary directory, and the
        // link takes over its exact name, so the alias still leads to it.
        QVERIFY(QFile::rename(file, moved));
        QVERIFY(QFile::link(moved, file));
        break;
    }

    Calls calls;
    const QAndroidJniObject keyStore = JavaCalls::keyStore(calls);
    QVERIFY(JavaCalls::containsAlias(calls, keyStore, alias));
    QVERIFY2(!calls.failed(), calls.describe());
    const QStringList failure = getEntryFailure(keyStore, alias);
    if (reason.isEmpty()) {
        QCOMPARE(failure, QStringList());
        return;
    }
    // value() gives an empty string when the chain is too short, so a missing exception or cause
    // shows as a failed comparison instead of an out-of-range access.
    QCOMPARE(failure.value(0),
             QStringLiteral("java.security.KeyStoreException: cannot read the "
                            "key entry"));
    QCOMPARE(failure.value(1),
             QStringLiteral("java.nio.file.AccessDeniedException: ") + file
                     + QStringLiteral(": host key store refused: the key entry is ") + reason);

    JavaCalls::deleteEntry(calls, keyStore, alias);
    QVERIFY(!JavaCalls::containsAlias(calls, keyStore, alias));
    // Has to follow the negative check above, since a containsAlias call that failed could also
    // have answered false.
    QVERIFY2(!calls.failed(), calls.describe());
    // exists() follows links and is false for a dangling one, so isSymLink is asked as well to
    // show that the name itself is free.
    QVERIFY(!QFileInfo(file).isSymLink() && !QFileInfo::exists(file));
    JavaCalls::generate(calls, params(alias));
    QVERIFY(JavaCalls::getEntry(calls, keyStore, alias).isValid());
    QVERIFY2(!calls.failed(), calls.describe());
}

// The key store is missing below a sticky directory at load, and another user makes it
// before the first write, with a key pair of their own in it: neither is used.
void tst_HostTrust::directoryTakenAfterLoad()
{
    if (!isRoot())
        ARCAVEL_SKIP("needs root, for a root-owned sticky directory and another user's one");
    const QString planted = QStringLiteral("trust/planted");
    Calls setup;
    // A real generation gives an entry file with valid content and the right name for its alias.
    // Planted again later, it can be refused only for its owner.
    JavaCalls::generate(setup, params(planted));
    QVERIFY2(!setup.failed(), setup.describe());
    const QString plantedFile = HostControl::keyStoreEntryFile(planted);
    const QString copy = path(QStringLiteral("planted.entry"));
    QVERIFY(QFile::copy(plantedFile, copy));
    QVERIFY(QDir(m_keyStore).removeRecursively());
    QVERIFY(setMode(path(QStringLiteral("parent")), 01777));

    Calls calls;
    // The load must succeed while the directory is missing, as its parent is a root-owned sticky
    // directory. This is the state that the next steps take advantage of.
    const QAndroidJniObject keyStore = JavaCalls::keyStore(calls);
    QVERIFY2(!calls.failed(), calls.describe());

    QVERIFY(makeDirectory(m_keyStore, 0755));
    QVERIFY(QFile::copy(copy, plantedFile));
    // The owner-only mode rules out the group and others check, which leaves ownership as the
    // reason expected below.
    QVERIFY(setMode(plantedFile, 0600));
    QVERIFY(giveAway(plantedFile));
    QVERIFY(giveAway(m_keyStore));

    const QStringList failure = getEntryFailure(keyStore, planted);
    // Both the directory and the file belong to the other user by now, and only the end of the
    // message is compared, so it does not matter which of them is named.
    QVERIFY2(failure.value(1).endsWith(QStringLiteral("owned by uid 65534, not by uid 0")),
             qPrintable(failure.join(QLatin1String(" / "))));
    Calls generation;
    JavaCalls::generate(generation, params(QStringLiteral("trust/new")));
    QCOMPARE(generation.step(), QStringLiteral("generateKeyPair"));
    QCOMPARE(generation.exceptionClass(), QStringLiteral("java.security.ProviderException"));
    // The planted file is still the only entry: the refused generation neither added a file nor
    // removed this one.
    QCOMPARE(entriesOf(m_keyStore), QStringList {QFileInfo(plantedFile).fileName()});
}

void tst_HostTrust::linkMovedBetweenLoadAndGeneration()
{
    // The key store is named through a link, which another script (or another user who owns
    // the link) points elsewhere between the load and the generation of a job: the new key
    // pair goes where the load found the store, and the pair elsewhere is left alone.
    const QString first = path(QStringLiteral("first"));
    const QString second = path(QStringLiteral("second"));
    const QString link = path(QStringLiteral("link"));
    QVERIFY(makeDirectory(first, 0700));
    QVERIFY(makeDirectory(second, 0700));
    QVERIFY(QFile::link(second, link));
    HostControl::setKeyStoreDirectory(link);
    const QString alias = QStringLiteral("trust/moved");
    Calls earlier;
    // Goes through the link into second, so that second holds a pair under the very alias
    // generated again below. A generator that followed the moved link would overwrite it.
    JavaCalls::generate(earlier, params(alias));
    QVERIFY2(!earlier.failed(), earlier.describe());
    // Only the name is kept, because the same alias gives the same file name in whichever
    // directory the store is.
    const QString fileName = QFileInfo(HostControl::keyStoreEntryFile(alias)).fileName();
    QFile secondEntry(second + QLatin1Char('/') + fileName);
    QVERIFY(secondEntry.open(QIODevice::ReadOnly));
    const QByteArray secondBefore = secondEntry.readAll();
    secondEntry.close();

    // Removes the link itself, not the directory it points to. The load below then finds the store
    // in first.
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(first, link));
    Calls calls;
    const QAndroidJniObject keyStore = JavaCalls::keyStore(calls);
    QVERIFY2(!calls.failed(), calls.describe());
    // From here on the configured path leads to second again, while keyStore was loaded from
    // first.
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(second, link));
    JavaCalls::generate(calls, params(alias));
    QVERIFY2(!calls.failed(), calls.describe());

    QCOMPARE(entriesOf(first), QStringList {fileName});
    QVERIFY(secondEntry.open(QIODevice::ReadOnly));
    QCOMPARE(secondEntry.readAll(), secondBefore);
    // The key store object from the load reads the new pair too, so load, generation and reading
    // agree on first although the link now names second.
    const QAndroidJniObject entry = JavaCalls::getEntry(calls, keyStore, alias);
    QVERIFY2(!calls.failed(), calls.describe());
    QVERIFY(entry.isValid());
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_HostTrust)
#include "tst_hosttrust.moc"
