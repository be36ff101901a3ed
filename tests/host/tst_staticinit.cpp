// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The VM comes up from a linked shared library's static initialiser, before main.

#include "staticinit.h"

#include <QAndroidJniEnvironment>
#include <QtTest>

class tst_StaticInit : public QObject
{
    Q_OBJECT

private slots:
    void readBeforeMain();
};

void tst_StaticInit::readBeforeMain()
{
    const StaticInitResult &result = staticInitResult();
    QVERIFY(result.onMainThread);
    QVERIFY(result.one.isValid());
    QCOMPARE(result.one.toString(), QStringLiteral("1"));
    QCOMPARE(result.year, 1);

    // The same VM serves main, and the early reference is still good.
    QAndroidJniEnvironment env;
    QVERIFY(!env->ExceptionCheck());
    QCOMPARE(result.one.callMethod<jint>("intValue"), 1);
    QVERIFY(result.one
            == QAndroidJniObject::getStaticObjectField("java/math/BigInteger", "ONE",
                                                       "Ljava/math/BigInteger;"));
}

QTEST_GUILESS_MAIN(tst_StaticInit)
#include "tst_staticinit.moc"
