// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// Key pairs made under Java default locales whose calendars, digits or eras are not the
// Gregorian ASCII ones: each locale gets a process of its own (the VM takes its default locale
// at startup), which writes and reads through the public API and reports the certificate's
// validity. This process then reads the same entry under its own locale.

#include <arcavel/arcavel.h>

#include "hostcontrol.h"
#include "jobrunner.h"

#include <QAndroidJniObject>
#include <QDateTime>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace Arcavel;

namespace {

const QString s_service = QStringLiteral("locale");
const QString s_key = QStringLiteral("k");
const QByteArray s_secret = QByteArrayLiteral("secret under any calendar");

struct Validity
{
    qint64 notBeforeMs = -1;
    qint64 notAfterMs = -1;
};

// The validity of the certificate stored under alias, read through Java; -1 when missing.
Validity validity(const QString &alias)
{
    Validity result;
    QAndroidJniObject keyStore = QAndroidJniObject::callStaticObjectMethod(
            "java/security/KeyStore", "getInstance", "(Ljava/lang/String;)Ljava/security/KeyStore;",
            QAndroidJniObject::fromString(QStringLiteral("AndroidKeyStore")).object());
    if (!keyStore.isValid())
        return result;
    keyStore.callMethod<void>("load", "(Ljava/security/KeyStore$LoadStoreParameter;)V", nullptr);
    const QAndroidJniObject certificate = keyStore.callObjectMethod(
            "getCertificate", "(Ljava/lang/String;)Ljava/security/cert/Certificate;",
            QAndroidJniObject::fromString(alias).object());
    if (HostControl::takeJavaException().isEmpty() && certificate.isValid()) {
        result.notBeforeMs = certificate.callObjectMethod("getNotBefore", "()Ljava/util/Date;")
                                     .callMethod<jlong>("getTime");
        result.notAfterMs = certificate.callObjectMethod("getNotAfter", "()Ljava/util/Date;")
                                    .callMethod<jlong>("getTime");
    }
    if (!HostControl::takeJavaException().isEmpty())
        return Validity();
    return result;
}

// The child: writes and reads the entry in the settings file given, reports the VM's default
// locale and calendar, the jobs' outcomes and the certificate's validity.
int childMain(const QString &settingsFile)
{
    QSettings settings(settingsFile, QSettings::IniFormat);
    const Outcome written = runJob(JobKind::Write, s_service, s_key, &settings, s_secret);
    const Outcome read = runJob(JobKind::Read, s_service, s_key, &settings);
    const Validity dates = validity(s_service + QLatin1Char('/') + s_key);
    const QString locale = QAndroidJniObject::callStaticObjectMethod(
                                   "java/util/Locale", "getDefault", "()Ljava/util/Locale;")
                                   .toString();
    const QString calendar = QAndroidJniObject::callStaticObjectMethod(
                                     "java/util/Calendar", "getInstance", "()Ljava/util/Calendar;")
                                     .callObjectMethod("getClass", "()Ljava/lang/Class;")
                                     .callObjectMethod<jstring>("getName")
                                     .toString();
    const QByteArray out = "locale=" + locale.toUtf8() + "\ncalendar=" + calendar.toUtf8()
            + "\nwrite=" + QByteArray::number(int(written.error))
            + "\nread=" + QByteArray::number(int(read.error)) + "\ndata=" + read.data.toHex()
            + "\nnotBefore=" + QByteArray::number(dates.notBeforeMs)
            + "\nnotAfter=" + QByteArray::number(dates.notAfterMs) + '\n';
    std::fwrite(out.constData(), 1, out.size(), stdout);
    return 0;
}

} // namespace

class LocaleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void certificateUnderLocale_data();
    void certificateUnderLocale();

private:
    QScopedPointer<QTemporaryDir> m_dir;
};

void LocaleTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    HostControl::setKeyStoreDirectory(m_dir->filePath(QStringLiteral("keystore")));
}

void LocaleTest::certificateUnderLocale_data()
{
    QTest::addColumn<QString>("options");
    // What the child's VM reports, so that the row is known to have run under that locale.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("calendar");

    QTest::newRow("th_TH, Buddhist calendar") << "-Duser.language=th -Duser.country=TH"
                                              << "th_TH"
                                              << "sun.util.BuddhistCalendar";
    QTest::newRow("fa_IR, Persian digits") << "-Duser.language=fa -Duser.country=IR"
                                           << "fa_IR"
                                           << "java.util.GregorianCalendar";
    QTest::newRow("ar_EG, Arabic-Indic digits") << "-Duser.language=ar -Duser.country=EG"
                                                << "ar_EG"
                                                << "java.util.GregorianCalendar";
    QTest::newRow("ja_JP_JP, Japanese eras")
            << "-Duser.language=ja -Duser.country=JP -Duser.variant=JP"
            << "ja_JP_JP_#u-ca-japanese"
            << "java.util.JapaneseImperialCalendar";
}

void LocaleTest::certificateUnderLocale()
{
    QFETCH(QString, options);
    QFETCH(QString, locale);
    QFETCH(QString, calendar);

    const QString settingsFile = m_dir->filePath(QStringLiteral("secrets.ini"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The calendar adds the 99 years in the VM's time zone: UTC, so that the Gregorian
    // comparison below is exact.
    env.insert(QStringLiteral("ARCAVEL_HOST_JVM_OPTIONS"),
               env.value(QStringLiteral("ARCAVEL_HOST_JVM_OPTIONS")) + QLatin1Char(' ') + options
                       + QStringLiteral(" -Duser.timezone=UTC"));
    env.insert(QStringLiteral("ARCAVEL_HOST_KEYSTORE_DIR"), HostControl::keyStoreDirectory());

    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const ChildResult child = runSelf({QStringLiteral("--child"), settingsFile}, env);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(QString::fromUtf8(field(child.out, "locale")), locale);
    QCOMPARE(QString::fromUtf8(field(child.out, "calendar")), calendar);
    QCOMPARE(field(child.out, "write"), QByteArray("0"));
    QCOMPARE(field(child.out, "read"), QByteArray("0"));
    QCOMPARE(QByteArray::fromHex(field(child.out, "data")), s_secret);

    // Start: the moment of the write, in whole seconds. End: 99 Gregorian years after the
    // moment the second calendar was taken, a little later.
    const qint64 notBefore = field(child.out, "notBefore").toLongLong();
    const qint64 notAfter = field(child.out, "notAfter").toLongLong();
    const auto utc = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); };
    QVERIFY2(notBefore >= before / 1000 * 1000 && notBefore <= after,
             qPrintable(utc(notBefore).toString(Qt::ISODate)));
    QVERIFY2(utc(notAfter) >= utc(notBefore).addYears(99)
                     && utc(notAfter) <= utc(after).addYears(99),
             qPrintable(utc(notBefore).toString(Qt::ISODate) + QLatin1String(" to ")
                        + utc(notAfter).toString(Qt::ISODate)));

    // The same entry under this process's own locale.
    QSettings settings(settingsFile, QSettings::IniFormat);
    QCOMPARE(runJob(JobKind::Read, s_service, s_key, &settings).data, s_secret);
    const Validity here = validity(s_service + QLatin1Char('/') + s_key);
    QCOMPARE(here.notBeforeMs, notBefore);
    QCOMPARE(here.notAfterMs, notAfter);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0)
        return childMain(app.arguments().at(2));
    LocaleTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_locales.moc"
