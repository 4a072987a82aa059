// SPDX-License-Identifier: GPL-3.0-or-later
// The package's postinst, run as dpkg runs it, with a udevadm that records its calls: the rules
// are read again and the hidraw nodes that exist already are processed again, so that a meter
// plugged in before or during the installation is handed to the user too.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class PostinstTest : public QObject
{
    Q_OBJECT

private slots:
    void udevTakesTheRule_data();
    void udevTakesTheRule();
};

void PostinstTest::udevTakesTheRule_data()
{
    QTest::addColumn<QString>("action"); // dpkg's first argument
    QTest::addColumn<int>("udevadmStatus");
    QTest::addColumn<QStringList>("calls");

    const QStringList both = {"control --reload-rules",
                              "trigger --subsystem-match=hidraw --action=change"};
    QTest::newRow("configure") << "configure" << 0 << both;
    // A machine without a running udev (a container, a chroot): the installation goes on.
    QTest::newRow("configure, udevadm fails") << "configure" << 1 << both;
    QTest::newRow("abort-upgrade") << "abort-upgrade" << 0 << QStringList();
}

void PostinstTest::udevTakesTheRule()
{
    QFETCH(QString, action);
    QFETCH(int, udevadmStatus);
    QFETCH(QStringList, calls);

    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString log = bin.filePath(QStringLiteral("calls"));
    QFile udevadm(bin.filePath(QStringLiteral("udevadm")));
    QVERIFY(udevadm.open(QIODevice::WriteOnly));
    udevadm.write(QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\nexit %2\n")
                      .arg(log)
                      .arg(udevadmStatus)
                      .toUtf8());
    udevadm.close();
    QVERIFY(udevadm.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    QProcess postinst;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"),
                       bin.path() + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    postinst.setProcessEnvironment(environment);
    postinst.start(QStringLiteral("/bin/sh"), {QStringLiteral(POSTINST), action});
    QVERIFY(postinst.waitForFinished(30000));
    QCOMPARE(postinst.exitStatus(), QProcess::NormalExit);
    QCOMPARE(postinst.exitCode(), 0);

    QFile called(log);
    const QString text =
        called.open(QIODevice::ReadOnly) ? QString::fromUtf8(called.readAll()) : QString();
    QCOMPARE(text.split(QLatin1Char('\n'), Qt::SkipEmptyParts), calls);
}

QTEST_GUILESS_MAIN(PostinstTest)
#include "tst_postinst.moc"
