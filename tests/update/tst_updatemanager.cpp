// SPDX-License-Identifier: GPL-3.0-or-later
// The update check against a small HTTP server of the test's own on 127.0.0.1: what a good
// answer makes of the manager's state, and that every kind of failure changes nothing and
// tells the program nothing.

#include "TinyHttpServer.h"

#include <HttpUpdateServer.h>
#include <Update.h>
#include <UpdateManager.h>
#include <VersionFile.h>

#include <korvane_build.h>

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {
// Both revisions are 40 hexadecimal digits in small letters. The row that sends ThisRelease in
// capitals counts on that, since it expects the id back in small letters.
const QByteArray ThisRelease = "0123456789abcdef0123456789abcdef01234567";
const QByteArray NewerRelease = "3f5c9a0d2b7e4c1a8f6d0e9b2c4a7f1e5d3b8c6a";
// Serves both as the address a manager asks and as the key of TinyHttpServer's answers. The server
// looks the path up byte for byte, so a different spelling on either side gets its 404.
const QByteArray Path = "/installer/VERSION";
// Long enough for the slowest machine to answer on the loopback, short enough to wait for.
constexpr int ShortTimeout = 300;
// The longest wait for a signal, in milliseconds. It has to stay well above ShortTimeout: against
// a silent server the check's own time-out must fire, and be reported, before the spy gives up
// waiting.
constexpr int Bound = 5000;

// The text ends with a line end, so a row can append a further key, as in versionFile(id, "2.4.9")
// + "version=2.4.1\n", or a comment line used as padding.
QByteArray versionFile(const QByteArray& id, const QByteArray& name)
{
    return "# Latest release\nid=" + id + "\nname=" + name + "\n";
}
} // namespace

// QtTest runs the private slots in turn; a slot with a matching _data slot runs once for each row
// of that table. Server, manager and spies are locals of each test, so no check's result reaches
// the next row.
class TestUpdateManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reportsTheLatestRelease_data();
    void reportsTheLatestRelease();
    void offersOnlyANewerVersion_data();
    void offersOnlyANewerVersion();
    void failedCheckChangesNothing_data();
    void failedCheckChangesNothing();
    void failedCheckKeepsTheEarlierResult();
    void checkWhileCheckingIsIgnored();
    void defaultAddressIsTheVendorsServer();
    void credentialsStayOutOfReasonsAndLog();
    void declaredInQml();
};

// Runs once, before the tests, and what it sets holds for the whole process.
// failedCheckKeepsTheEarlierResult and declaredInQml give their managers no version of their own,
// so 2.4.3 is an update for them because of the 2.4.2 set here.
void TestUpdateManager::initTestCase()
{
    // The program's version, which a manager compares with until told otherwise.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.4.2"));
    // A proxy from the environment must not carry requests meant for the loopback.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    // A fixed application proxy also replaces any proxy factory, so requests without a proxy of
    // their own connect directly.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void TestUpdateManager::reportsTheLatestRelease_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("redirected"); // the answer lies elsewhere on the same server
    QTest::addColumn<QString>("releaseTag");
    QTest::addColumn<bool>("available");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");

    const QString newer = QString::fromLatin1(NewerRelease);
    const QString same = QString::fromLatin1(ThisRelease);
    QTest::newRow("newer release")
        << TinyHttpServer::ok(versionFile(NewerRelease, "2.4.3")) << false
        << QString::fromLatin1(ThisRelease) << true << newer << "2.4.3";
    QTest::newRow("same release") << TinyHttpServer::ok(versionFile(ThisRelease, "2.4.2")) << false
                                  << QString::fromLatin1(ThisRelease) << false << same << "2.4.2";
    // The id is expected in small letters although the server sends capitals, so the manager has
    // to hand it out normalised.
    QTest::newRow("same release, in capitals on the server")
        << TinyHttpServer::ok(versionFile(ThisRelease.toUpper(), "2.4.2")) << false
        << QString::fromLatin1(ThisRelease) << false << same << "2.4.2";
    QTest::newRow("same release, tag with a line end")
        << TinyHttpServer::ok(versionFile(ThisRelease, "2.4.2")) << false
        << QString::fromLatin1(ThisRelease + "\n") << false << same << "2.4.2";
    // The server's text is shown and logged as it stands, never taken as a format.
    QTest::newRow("name with printf directives")
        << TinyHttpServer::ok(versionFile(NewerRelease, "%s%n%x%p") + "version=2.5\n") << false
        << QString::fromLatin1(ThisRelease) << true << newer << "%s%n%x%p";
    // The revision differs from the running one, yet 2.4.1 is below 2.4.2. The release is still
    // expected as latestVersion: that property tells what the server named, not what is offered.
    QTest::newRow("older release is not offered")
        << TinyHttpServer::ok(versionFile(NewerRelease, "2.4.1")) << false
        << QString::fromLatin1(ThisRelease) << false << newer << "2.4.1";

    // Padded with a comment to exactly the size limit.
    QByteArray full = versionFile(NewerRelease, "2.4.3") + "#";
    // The one byte taken off leaves room for the line end. The file so far has 72 bytes and the
    // "#" makes 73; with a limit of 4096 that gives 4022 times 'x', and the line end brings it to
    // 4096. One byte more would be too long.
    full += QByteArray(VersionFile::MaximumSize - full.size() - 1, 'x') + "\n";
    QTest::newRow("answer of exactly the size limit")
        << TinyHttpServer::ok(full) << false << QString::fromLatin1(ThisRelease) << true << newer
        << "2.4.3";
    // Without a Content-Length the client learns that the body is complete when the server
    // disconnects, so keepOpen has to stay false here.
    QTest::newRow("answer ended by closing")
        << TinyHttpServer::okUntilClosed(versionFile(NewerRelease, "2.4.3")) << false
        << QString::fromLatin1(ThisRelease) << true << newer << "2.4.3";
    QTest::newRow("redirect on the same scheme")
        << TinyHttpServer::ok(versionFile(NewerRelease, "2.4.3")) << true
        << QString::fromLatin1(ThisRelease) << true << newer << "2.4.3";
}

// One successful check from request to result. The server is declared before the manager that is
// given its address, so it is destroyed after it.
void TestUpdateManager::reportsTheLatestRelease()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, redirected);
    QFETCH(QString, releaseTag);
    QFETCH(bool, available);
    QFETCH(QString, id);
    QFETCH(QString, name);

    TinyHttpServer http;
    QVERIFY(http.listen());
    if (redirected) {
        // The Location is a bare path, which the client resolves against the address it asked, so
        // scheme, host and port stay the same.
        http.answer(Path, TinyHttpServer::redirect("/moved/VERSION"));
        http.answer("/moved/VERSION", answer);
    } else {
        http.answer(Path, answer);
    }
    HttpUpdateServer server;
    server.setServerAddress(http.url(QString::fromLatin1(Path)));
    UpdateManager manager;
    manager.setReleaseTag(releaseTag);
    manager.setCurrentVersion(QStringLiteral("2.4.2"));
    manager.setUpdateServer(&server);
    QSignalSpy changed(&manager, &UpdateManager::updateAvailableChanged);
    QSignalSpy failed(&manager, &UpdateManager::checkFailed);

    manager.checkForUpdate();
    // The test server runs on this same thread and can answer only once the event loop turns, in
    // the wait below. Until then the check must be under way.
    QVERIFY(manager.isChecking());
    // updateAvailableChanged is the sign of a finished check, not just of a changed value: rows
    // that expect no update wait for it too. The spy counts only emissions during the wait, so the
    // manager must not emit it from within checkForUpdate().
    QVERIFY(changed.wait(Bound));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(failed.count(), 0);
    QVERIFY(!manager.isChecking());
    QCOMPARE(manager.isUpdateAvailable(), available);
    QVERIFY(manager.latestVersion());
    QCOMPARE(manager.latestVersion()->id(), id);
    QCOMPARE(manager.latestVersion()->name(), name);
    // What the screens read, through the meta-object.
    QCOMPARE(manager.property("updateAvailable").toBool(), available);
    // value() gives null if the property is missing or holds another type, so the check below also
    // proves that the meta-object knows the property as an Update*.
    auto* latest = manager.property("latestVersion").value<Update*>();
    QVERIFY(latest);
    QCOMPARE(latest->property("id").toString(), id);
    // The version file and nothing else: no installer or other file is fetched. (Qt's network
    // access sends a request again when the server closes a connection before it is read, so
    // one path may come twice in a row.)
    QList<QByteArray> asked = http.requestedPaths();
    // Merges neighbours only: Path, Path, /moved/VERSION becomes Path, /moved/VERSION. A request
    // for another file, or a later return to Path, stays in the list and fails the comparison.
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    QCOMPARE(asked,
             redirected ? QList<QByteArray>({Path, "/moved/VERSION"}) : QList<QByteArray>({Path}));
}

// Whether an update is offered depends on the version numbers alone, compared as numbers;
// the build's revision (a developer's own, 40 zeros outside git, a stale one) never decides.
void TestUpdateManager::offersOnlyANewerVersion_data()
{
    QTest::addColumn<QString>("running"); // the program's own version
    QTest::addColumn<QByteArray>("tag");  // the build's revision
    QTest::addColumn<QByteArray>("file"); // the vendor's version file
    QTest::addColumn<bool>("available");

    const QByteArray zeros(40, '0');
    const QByteArray developer = "fedcba9876543210fedcba9876543210fedcba98";
    QTest::newRow("same version, a developer's revision")
        << "2.4.2" << developer << versionFile(ThisRelease, "2.4.2") << false;
    QTest::newRow("same version, built outside git")
        << "2.4.2" << zeros << versionFile(ThisRelease, "2.4.2") << false;
    QTest::newRow("older version, a developer's revision")
        << "2.4.2" << developer << versionFile(ThisRelease, "2.4.1") << false;
    QTest::newRow("newer version, built outside git")
        << "2.4.2" << zeros << versionFile(NewerRelease, "2.4.3") << true;
    // As text "2.4.10" would sort before "2.4.9", because '1' is less than '9'. As numbers the
    // third parts are 10 and 9, so it is newer.
    QTest::newRow("parts are numbers, not text: 2.4.10 after 2.4.9")
        << "2.4.9" << ThisRelease << versionFile(NewerRelease, "2.4.10") << true;
    QTest::newRow("parts are numbers, not text: 2.10 after 2.9.9")
        << "2.9.9" << ThisRelease << versionFile(NewerRelease, "2.10") << true;
    // The fourth part is 0 against a missing one, also taken as 0. All parts are equal, and equal
    // is not newer.
    QTest::newRow("a missing part counts as 0: 2.4.2.0 is 2.4.2")
        << "2.4.2" << ThisRelease << versionFile(NewerRelease, "2.4.2.0") << false;
    // The second part settles it, 5 against 4; the 9 that follows in the running version no longer
    // counts, though 2.5 has fewer parts.
    QTest::newRow("a missing part counts as 0: 2.5 after 2.4.9")
        << "2.4.9" << ThisRelease << versionFile(NewerRelease, "2.5") << true;
    // By its name, 2.4.9, the release would be newer than 2.4.2; its version key says 2.4.1, which
    // is older, so nothing is offered.
    QTest::newRow("the version key decides over the name")
        << "2.4.2" << ThisRelease << versionFile(NewerRelease, "2.4.9") + "version=2.4.1\n"
        << false;
    QTest::newRow("a name that is not a number, with a version")
        << "2.4.2" << ThisRelease << versionFile(NewerRelease, "Spring 2027") + "version=2.5.0\n"
        << true;
    // Nothing here can be compared, so nothing is offered. It is not a failure, though: the test
    // still waits for the signal of a successful check.
    QTest::newRow("a name that is not a number, no version")
        << "2.4.2" << ThisRelease << versionFile(NewerRelease, "Spring 2027") << false;
    QTest::newRow("the program's version is not a number")
        << "2.4.2-dev" << ThisRelease << versionFile(NewerRelease, "2.4.3") << false;
    // An unknown version must not fall back to the application's 2.4.2, against which 2.4.3 would
    // be offered.
    QTest::newRow("the program's version is unknown")
        << QString() << ThisRelease << versionFile(NewerRelease, "2.4.3") << false;
}

void TestUpdateManager::offersOnlyANewerVersion()
{
    QFETCH(QString, running);
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, file);
    QFETCH(bool, available);

    TinyHttpServer http;
    QVERIFY(http.listen());
    http.answer(Path, TinyHttpServer::ok(file));
    HttpUpdateServer server;
    server.setServerAddress(http.url(QString::fromLatin1(Path)));
    UpdateManager manager;
    manager.setReleaseTag(QString::fromLatin1(tag));
    manager.setCurrentVersion(running);
    manager.setUpdateServer(&server);
    QSignalSpy changed(&manager, &UpdateManager::updateAvailableChanged);
    manager.checkForUpdate();
    // Needed above all by the rows that expect false: a manager that has had no answer yet offers
    // nothing either, so without this wait they would pass untested.
    QVERIFY(changed.wait(Bound));
    QCOMPARE(manager.isUpdateAvailable(), available);
}

void TestUpdateManager::failedCheckChangesNothing_data()
{
    QTest::addColumn<QByteArray>("address"); // "server", "closed port", "ftp" or "none"
    QTest::addColumn<QByteArray>("answer");  // empty: the server stays silent
    QTest::addColumn<bool>("keepOpen");
    QTest::addColumn<QString>("reason"); // part of the failure's reason

    const QByteArray good = versionFile(NewerRelease, "2.4.3");
    // The first two columns hold QByteArray, and QtTest stores a plain literal as a QString, so
    // literals for them are wrapped. The reason column is a QString and takes literals as they
    // are.
    QTest::newRow("malformed file") << QByteArray("server") << TinyHttpServer::ok("name=2.4.3\n")
                                    << false << "malformed version file: no id";
    QTest::newRow("not found") << QByteArray("server") << TinyHttpServer::status(404, "Not Found")
                               << false << "Not Found";
    QTest::newRow("server error") << QByteArray("server")
                                  << TinyHttpServer::status(500, "Internal Server Error") << false
                                  << "Internal Server Error";
    // A 204 is a success to the network layer, so this failure has to come from the check's own
    // look at the status.
    QTest::newRow("no content") << QByteArray("server") << TinyHttpServer::status(204, "No Content")
                                << false << "HTTP status 204";
    QTest::newRow("no server") << QByteArray("closed port") << QByteArray() << false << "refused";
    // The 72 bytes of a good file and 8192 of padding make ok() announce 8264, so the header alone
    // is enough to refuse the answer. The padding is one comment line; size is the sole fault.
    QTest::newRow("oversized answer, announced")
        << QByteArray("server") << TinyHttpServer::ok(good + QByteArray(8192, '#')) << false
        << "announces";
    // With no length in the headers the excess shows only as the bytes come in, so the limit has
    // to be applied while reading.
    QTest::newRow("oversized answer, not announced")
        << QByteArray("server") << TinyHttpServer::okUntilClosed(good + QByteArray(65536, '#'))
        << false << "longer than 4096 bytes";
    QTest::newRow("silent server") << QByteArray("server") << QByteArray() << false
                                   << QStringLiteral("within %1 ms").arg(ShortTimeout);
    // Three of the 100 announced bytes arrive. keepOpen is needed: a closed connection would end
    // the request early, with another reason. The row shows that the time-out covers the body as
    // well as the wait for the headers.
    QTest::newRow("answer stalls after its headers")
        << QByteArray("server") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nid=")
        << true << QStringLiteral("within %1 ms").arg(ShortTimeout);
    // The answer at Path leads back to Path, so following it brings the same redirect again until
    // the client gives up.
    QTest::newRow("endless redirects")
        << QByteArray("server") << TinyHttpServer::redirect(Path) << false << QString();
    QTest::newRow("not an http address")
        << QByteArray("ftp") << QByteArray() << false << "not an http or https address";
    QTest::newRow("no update server")
        << QByteArray("none") << QByteArray() << false << "no update server";
}

void TestUpdateManager::failedCheckChangesNothing()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, answer);
    QFETCH(bool, keepOpen);
    QFETCH(QString, reason);

    TinyHttpServer http;
    QVERIFY(http.listen());
    http.answer(Path, answer, keepOpen);
    HttpUpdateServer server;
    server.setTimeout(ShortTimeout);
    if (address == "server") {
        server.setServerAddress(http.url(QString::fromLatin1(Path)));
    } else if (address == "closed port") {
        // Listening picks a free port, and the address must be taken while the server still has
        // it. The server is destroyed at the end of this block, so nothing listens there when the
        // check connects.
        TinyHttpServer closed;
        QVERIFY(closed.listen());
        server.setServerAddress(closed.url(QString::fromLatin1(Path)));
    } else if (address == "ftp") {
        server.setServerAddress(QUrl(QStringLiteral("ftp://127.0.0.1/installer/VERSION")));
    }
    UpdateManager manager;
    manager.setReleaseTag(QString::fromLatin1(ThisRelease));
    // With "none" the manager is left without a server; the HttpUpdateServer above exists but
    // takes no part.
    if (address != "none")
        manager.setUpdateServer(&server);
    QSignalSpy changed(&manager, &UpdateManager::updateAvailableChanged);
    QSignalSpy failed(&manager, &UpdateManager::checkFailed);

    manager.checkForUpdate();
    // As with success, the spy counts only what is emitted during the wait. Even failures known at
    // once, such as a missing server or an ftp address, must therefore be reported from the event
    // loop, after checkForUpdate() has returned.
    QVERIFY(failed.wait(Bound));
    QCOMPARE(failed.count(), 1);
    const QString actual = failed.at(0).at(0).toString();
    QVERIFY2(actual.contains(reason), qPrintable(actual));
    QCOMPARE(changed.count(), 0);
    QVERIFY(!manager.isChecking());
    QVERIFY(!manager.isUpdateAvailable());
    QVERIFY(!manager.latestVersion());
}

// Two checks on one manager: the first succeeds, the second is redirected to https and fails, and
// the first result must survive it.
void TestUpdateManager::failedCheckKeepsTheEarlierResult()
{
    TinyHttpServer http;
    QVERIFY(http.listen());
    http.answer(Path, TinyHttpServer::ok(versionFile(NewerRelease, "2.4.3")));
    TinyHttpServer secure; // stands where an https server would
    QVERIFY(secure.listen());
    HttpUpdateServer server;
    server.setServerAddress(http.url(QString::fromLatin1(Path)));
    UpdateManager manager;
    manager.setReleaseTag(QString::fromLatin1(ThisRelease));
    manager.setUpdateServer(&server);
    QSignalSpy changed(&manager, &UpdateManager::updateAvailableChanged);
    QSignalSpy failed(&manager, &UpdateManager::checkFailed);
    manager.checkForUpdate();
    QVERIFY(changed.wait(Bound));
    Update* latest = manager.latestVersion();
    QVERIFY(latest);

    // The second check is sent on to https: refused, without even a connection.
    http.answer(Path,
                TinyHttpServer::redirect(QStringLiteral("https://127.0.0.1:%1/installer/VERSION")
                                             .arg(secure.port())
                                             .toLatin1()));
    manager.checkForUpdate();
    QVERIFY(failed.wait(Bound));
    QVERIFY2(failed.at(0).at(0).toString().contains(QLatin1String("refused a redirect")),
             qPrintable(failed.at(0).at(0).toString()));
    // Any attempt to connect would be counted here, even one whose TLS handshake then failed, so
    // zero shows that the redirect was refused beforehand.
    QCOMPARE(secure.connections(), 0);
    QCOMPARE(changed.count(), 1);
    // Compares the pointers: the failed check must keep the very same object, not replace it with
    // an equal one. It comes before the name is read, since a failed comparison leaves the test
    // and a replaced object is then not touched.
    QCOMPARE(manager.latestVersion(), latest);
    QCOMPARE(latest->name(), QStringLiteral("2.4.3"));
    QVERIFY(manager.isUpdateAvailable());
}

void TestUpdateManager::checkWhileCheckingIsIgnored()
{
    TinyHttpServer http;
    QVERIFY(http.listen());
    http.answer(Path, QByteArray()); // silent: the check runs until its time-out
    HttpUpdateServer server;
    server.setTimeout(ShortTimeout);
    server.setServerAddress(http.url(QString::fromLatin1(Path)));
    UpdateManager manager;
    manager.setUpdateServer(&server);
    QSignalSpy failed(&manager, &UpdateManager::checkFailed);

    manager.checkForUpdate();
    // No event has been handled since the first call, so that check is still under way. A second
    // request would show as a second connection; the silent server never closes, so Qt has no
    // cause to send the first one again.
    manager.checkForUpdate();
    QVERIFY(failed.wait(Bound));
    QCOMPARE(http.connections(), 1);
    QCOMPARE(failed.count(), 1);
}

void TestUpdateManager::defaultAddressIsTheVendorsServer()
{
    // Reads the address of a new server object and sends no request.
    const QUrl address = HttpUpdateServer().serverAddress();
    QCOMPARE(address, QUrl(QStringLiteral(KORVANE_VENDOR_URL "/installer/VERSION")));
    // Checked apart from the whole address, which comes from the build's settings: a vendor URL
    // with plain http would satisfy the comparison above but not this one.
    QCOMPARE(address.scheme(), QStringLiteral("https"));
}

namespace {
// Qt's message handler is a plain function with no argument for context, so the list it fills is
// reached through this pointer. While it is null, messages are dropped.
QStringList* loggedLines = nullptr;
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (loggedLines)
        loggedLines->append(message);
}
} // namespace

// An address may carry a user and password for the server; neither a failure's reason (which
// the program shows and logs) nor the check's own trace gives the password away, whether the
// server refuses the request, moves it to another scheme or stays silent.
void TestUpdateManager::credentialsStayOutOfReasonsAndLog()
{
    // Letters and digits only, so percent-encoding leaves it unchanged and one plain search finds
    // it in an encoded address as well as in a decoded one.
    const QByteArray secret = "s3cretWord";
    TinyHttpServer http;
    QVERIFY(http.listen());
    http.answer("/denied", TinyHttpServer::status(401, "Unauthorized"));
    http.answer("/missing", TinyHttpServer::status(404, "Not Found"));
    // The target carries the password too, so a reason that quotes the refused address would give
    // it away.
    http.answer("/moved",
                TinyHttpServer::redirect(QStringLiteral("https://korvane:%1@127.0.0.1:%2/")
                                             .arg(QString::fromLatin1(secret))
                                             .arg(http.port())
                                             .toLatin1()));
    http.answer("/silent", QByteArray());

    QStringList lines;
    // From here until the pointer is null again no QVERIFY or QCOMPARE may be used: each returns
    // from the test on failure, leaving the handler installed and loggedLines pointing to a
    // destroyed list.
    loggedLines = &lines;
    QLoggingCategory::setFilterRules(QStringLiteral("update.check.debug=true"));
    const QtMessageHandler before = qInstallMessageHandler(&recordMessage);
    QStringList reasons;
    for (const char* path : {"/denied", "/missing", "/moved", "/silent"}) {
        HttpUpdateServer server;
        server.setTimeout(ShortTimeout);
        QUrl address = http.url(QString::fromLatin1(path));
        address.setUserName(QStringLiteral("korvane"));
        address.setPassword(QString::fromLatin1(secret));
        server.setServerAddress(address);
        UpdateManager manager;
        manager.setUpdateServer(&server);
        QSignalSpy failed(&manager, &UpdateManager::checkFailed);
        manager.checkForUpdate();
        // Leaves the loop rather than the test, so that the clean-up below still runs. The missing
        // reason then fails the count of 4.
        if (!failed.wait(Bound))
            break;
        reasons.append(failed.at(0).at(0).toString());
    }
    // The old handler goes back first, so no message reaches recordMessage while the filter and
    // the pointer are reset.
    qInstallMessageHandler(before);
    QLoggingCategory::setFilterRules(QString());
    loggedLines = nullptr;

    QCOMPARE(reasons.size(), 4);
    // Without any logged line the search below would pass without having looked at the trace.
    QVERIFY2(!lines.isEmpty(), "the check's trace was not on"); // the trace did run
    for (const QString& text : reasons + lines)
        QVERIFY2(!text.contains(QString::fromLatin1(secret)), qPrintable(text));
}

void TestUpdateManager::declaredInQml()
{
    // As the main window declares and uses the check.
    qmlRegisterType<UpdateManager>("quillon.update", 1, 0, "UpdateManager");
    qmlRegisterType<HttpUpdateServer>("quillon.update", 1, 0, "HttpUpdateServer");
    // QML has to know the type to read latestVersion.id and latestVersion.name, but may not create
    // one itself.
    qmlRegisterUncreatableType<Update>("quillon.update", 1, 0, "Update",
                                       QStringLiteral("Cannot create an update object directly."));
    TinyHttpServer http;
    QVERIFY(http.listen());
    http.answer(Path, TinyHttpServer::ok(versionFile(NewerRelease, "2.4.3")));

    QQmlEngine engine;
    // Both names must be in the context before create(), which evaluates the bindings to gitTag
    // and versionAddress.
    engine.rootContext()->setContextProperty(QStringLiteral("gitTag"),
                                             QString::fromLatin1(ThisRelease));
    engine.rootContext()->setContextProperty(QStringLiteral("versionAddress"),
                                             http.url(QString::fromLatin1(Path)).toString());
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml 2.2
        import quillon.update 1.0 as Update
        QtObject {
            property string log
            property string footer
            property var manager: Update.UpdateManager {
                releaseTag: gitTag
                updateServer: Update.HttpUpdateServer { serverAddress: versionAddress }
                onUpdateAvailableChanged: {
                    log = "Update check succeeded, latest update: " + latestVersion.id
                    footer = updateAvailable ? "v" + latestVersion.name + " Available" : ""
                }
                Component.onCompleted: checkForUpdate()
            }
        }
    )",
                      QUrl());
    // The root is destroyed before the engine and the HTTP server, which are declared earlier. If
    // creation fails it is null, and the component's error text is shown.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    // create() has already started the check through Component.onCompleted, but the answer needs
    // the event loop, which this macro turns. The handler sets log and then footer in one go, so
    // once log is filled the footer can be read too.
    QTRY_VERIFY_WITH_TIMEOUT(!root->property("log").toString().isEmpty(), Bound);
    QCOMPARE(root->property("log").toString(),
             QStringLiteral("Update check succeeded, latest update: ") +
                 QString::fromLatin1(NewerRelease));
    QCOMPARE(root->property("footer").toString(), QStringLiteral("v2.4.3 Available"));
}

// Runs the tests under a QCoreApplication, which supplies the event loop for network and signals
// without needing a display.
QTEST_GUILESS_MAIN(TestUpdateManager)
#include "tst_updatemanager.moc"
