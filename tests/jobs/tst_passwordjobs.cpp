// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "jobs/passwordjobs_p.h"

#include <QTest>
#include <QVector>

using namespace Arcavel;

namespace {

// Opens a password job's private part to the test.
template<typename JobClass>
class Probe : public JobClass
{
public:
    // The service name is arbitrary: these tests never start a job, they only look at what its
    // setters and getters do.
    Probe() : JobClass(QStringLiteral("service")) { }
    // The member comes from a base that depends on the template parameter, so it has to be named
    // through this-> to be found.
    JobPrivate *priv() const { return this->d; }
};

// A copy of one logged message. The context's pointers need not stay valid after the handler
// returns, so the category is copied, and for file and function only their presence is kept.
struct LogRecord
{
    QtMsgType type;
    QByteArray category;
    bool hasFile;
    int line;
    bool hasFunction;
    QString message;
};

// A message handler is a plain function that cannot capture anything, so its records go into a
// global. A test that uses it has to clear it first.
QVector<LogRecord> s_log;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    s_log.append({type, QByteArray(context.category), context.file != nullptr, context.line,
                  context.function != nullptr, message});
}

} // namespace

// Needed for the data columns of this type; for the private enum it is declared here, at global
// scope.
Q_DECLARE_METATYPE(JobPrivate::Mode)

class tst_PasswordJobs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void eachJobMakesItsOwnPrivate();
    void readResults_data();
    void readResults();
    void textPayloadRoundTrip_data();
    void textPayloadRoundTrip();
    void lastPayloadCallDecides_data();
    void lastPayloadCallDecides();
    void modeToString_data();
    void modeToString();
    void stringToMode_data();
    void stringToMode();
};

void tst_PasswordJobs::eachJobMakesItsOwnPrivate()
{
    const Probe<ReadPasswordJob> read;
    const Probe<WritePasswordJob> write;
    const Probe<DeletePasswordJob> remove;

    // The cast yields null if the private part has another dynamic type, so this checks which
    // class the job's constructor chose.
    QVERIFY(qobject_cast<ReadPasswordJobPrivate *>(read.priv()));
    QVERIFY(qobject_cast<WritePasswordJobPrivate *>(write.priv()));
    QVERIFY(qobject_cast<DeletePasswordJobPrivate *>(remove.priv()));
    // The back pointer must name the job that owns the private part, and not a job of the same
    // type.
    QCOMPARE(read.priv()->q, &read);
    QCOMPARE(write.priv()->q, &write);
    QCOMPARE(remove.priv()->q, &remove);
}

void tst_PasswordJobs::readResults_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");

    QTest::newRow("null") << QByteArray() << QString();
    QTest::newRow("empty") << QByteArray("") << QString("");
    // The length of 3 is given because the constructor would otherwise stop at the NUL and the row
    // would hold just "a".
    QTest::newRow("NUL in the middle") << QByteArray("a\0b", 3) << QStringLiteral("a");
    // The letter e is written as \x65 because a plain e is a hex digit and would be read as part
    // of the escape before it.
    QTest::newRow("UTF-8") << QByteArray("Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac") << u8"Grüße €";
}

// textData() is UTF-8 up to the first NUL, whatever the mode; binaryData() is all of it.
void tst_PasswordJobs::readResults()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);

    // Both modes go through the same checks, since the getters must not depend on the mode.
    for (const JobPrivate::Mode mode : {JobPrivate::Text, JobPrivate::Binary}) {
        Probe<ReadPasswordJob> job;
        // Set directly, standing in for what a backend would have read.
        job.priv()->data = data;
        job.priv()->mode = mode;

        QCOMPARE(job.textData(), text);
        // Comparing with == does not tell null from empty, so the first two rows would look alike
        // without the isNull() checks.
        QCOMPARE(job.textData().isNull(), text.isNull());
        QCOMPARE(job.binaryData(), data);
        QCOMPARE(job.binaryData().isNull(), data.isNull());
    }
}

void tst_PasswordJobs::textPayloadRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("outside Latin-1")
            << QString::fromUtf8(u8"пароль 秘密 🔑") << QString::fromUtf8(u8"пароль 秘密 🔑");
    // Five characters with U+0000 in third place. The explicit length keeps "cd" in the input,
    // while reading back as text stops after "ab".
    QTest::newRow("U+0000 inside") << QString(QLatin1String("ab\0cd", 5)) << QStringLiteral("ab");
}

// What a write job would store, handed to a read job as its payload.
void tst_PasswordJobs::textPayloadRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(QString, readBack);

    Probe<WritePasswordJob> write;
    write.setTextData(text);
    // The write side stores all five bytes of the U+0000 row; the cut happens in textData() alone,
    // and binaryData() below still returns everything.
    QCOMPARE(write.priv()->data, text.toUtf8());
    QCOMPARE(write.priv()->mode, JobPrivate::Text);

    Probe<ReadPasswordJob> read;
    read.priv()->data = write.priv()->data;
    QCOMPARE(read.textData(), readBack);
    QCOMPARE(read.binaryData(), text.toUtf8());
}

void tst_PasswordJobs::lastPayloadCallDecides_data()
{
    QTest::addColumn<bool>("binaryLast");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<JobPrivate::Mode>("mode");

    QTest::newRow("text, then bytes") << true << QByteArray("\x00\xff", 2) << JobPrivate::Binary;
    // The expected bytes are the UTF-8 form of the text used in the test, five bytes for three
    // characters.
    QTest::newRow("bytes, then text")
            << false << QByteArray("\xc3\xa9t\xc3\xa9") << JobPrivate::Text;
}

void tst_PasswordJobs::lastPayloadCallDecides()
{
    QFETCH(bool, binaryLast);
    QFETCH(QByteArray, data);
    QFETCH(JobPrivate::Mode, mode);

    const QString text = QString::fromUtf8(u8"été");
    const QByteArray bytes("\x00\xff", 2);
    Probe<WritePasswordJob> job;
    // Both setters are called in either case and only their order changes, so a setter that left
    // the other's data or mode behind would show.
    if (binaryLast) {
        job.setTextData(text);
        job.setBinaryData(bytes);
    } else {
        job.setBinaryData(bytes);
        job.setTextData(text);
    }

    QCOMPARE(job.priv()->data, data);
    QCOMPARE(job.priv()->mode, mode);
}

void tst_PasswordJobs::modeToString_data()
{
    // The mode travels as an int so that a row can hold 2, which is no enumerator.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("string");

    QTest::newRow("Text") << 0 << QStringLiteral("Text");
    QTest::newRow("Binary") << 1 << QStringLiteral("Binary");
    QTest::newRow("out of range") << 2 << QString();
}

void tst_PasswordJobs::modeToString()
{
    QFETCH(int, mode);
    QFETCH(QString, string);

    const QString result = JobPrivate::modeToString(static_cast<JobPrivate::Mode>(mode));
    QCOMPARE(result, string);
    // An unknown mode gives a null string, which == would not distinguish from an empty one.
    QCOMPARE(result.isNull(), string.isNull());
}

void tst_PasswordJobs::stringToMode_data()
{
    QTest::addColumn<QString>("string");
    QTest::addColumn<JobPrivate::Mode>("mode");
    QTest::addColumn<QString>("logged"); // null: nothing is logged

    QTest::newRow("Text") << "Text" << JobPrivate::Text << QString();
    // As numbers, the strings count from 1 while the enum counts from 0: "1" is Text (0) and "2"
    // is Binary (1). This is why "0" is rejected below.
    QTest::newRow("1") << "1" << JobPrivate::Text << QString();
    QTest::newRow("Binary") << "Binary" << JobPrivate::Binary << QString();
    QTest::newRow("2") << "2" << JobPrivate::Binary << QString();
    // Unknown strings fall back to Text and are logged. Matching is case-sensitive, so even
    // "binary" becomes Text.
    QTest::newRow("0") << "0" << JobPrivate::Text << "Unexpected mode string '0'";
    QTest::newRow("lower case") << "text" << JobPrivate::Text << "Unexpected mode string 'text'";
    QTest::newRow("binary, lower case")
            << "binary" << JobPrivate::Text << "Unexpected mode string 'binary'";
    QTest::newRow("empty") << "" << JobPrivate::Text << "Unexpected mode string ''";
    // Null and empty strings produce the same message, with nothing between the quotes.
    QTest::newRow("null") << QString() << JobPrivate::Text << "Unexpected mode string ''";
}

void tst_PasswordJobs::stringToMode()
{
    QFETCH(QString, string);
    QFETCH(JobPrivate::Mode, mode);
    QFETCH(QString, logged);

    s_log.clear();
    // The handler is in place for this one call only. It is restored before the comparisons, so
    // that messages about a failed check reach the test library and do not end up in s_log.
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    const JobPrivate::Mode result = JobPrivate::stringToMode(string);
    qInstallMessageHandler(previous);

    QCOMPARE(result, mode);
    // The accepted strings must be converted without any message.
    if (logged.isNull()) {
        QCOMPARE(s_log.size(), 0);
        return;
    }
    QCOMPARE(s_log.size(), 1);
    const LogRecord &record = s_log.first();
    QCOMPARE(record.type, QtCriticalMsg);
    QCOMPARE(record.category, QByteArray("default"));
    // The message is expected without file, line or function and in the default category, so its
    // origin is not recorded.
    QVERIFY(!record.hasFile);
    QCOMPARE(record.line, 0);
    QVERIFY(!record.hasFunction);
    QCOMPARE(record.message, logged);
}

// The tests need neither a display nor an event loop of their own.
QTEST_GUILESS_MAIN(tst_PasswordJobs)

#include "tst_passwordjobs.moc"
