// The OpenVPN path through the real window and tray: log in against the development service,
// connect to the gateway of run-with-openvpn-gateway.sh, switch, survive a gateway restart, quit.
#include "app/mainwindow.h"

#include "account/config.h"
#include "tests/support/devservice.h"
#include "tests/support/testhome.h"
#include "tests/vpn/test_openvpngateway.h"
#include "vpn/openconnectconnection.h"
#include "vpn/openvpnrunner.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <unistd.h>

#include <memory>

using Travine::OpenConnectConnection;
using Travine::Testing::DevService;
using Travine::Testing::OpenVpnTestGateway;
using Travine::Testing::configFileOf;
using Travine::Testing::statusesOf;
using Travine::Testing::TestHome;

namespace {

// Upper bound on each wait for a tunnel to come up or for a status to arrive, and the limit the
// Quit test's guard timer allows before it ends the loop with code 1.
const int tunnelTimeoutMs = 20000;

// Builds one server entry in the JSON shape the development service is given; type is 1, the same
// number OpenConnectConnection::connect() sends to the OpenVPN path, and config carries the base64
// configuration.
QJsonObject server(int id, const QString &name, const QString &ip, const QString &encodedConfig)
{
    return QJsonObject{{"ip_id", id},
                       {"countryName", "Testland"},
                       {"countryCode", "999"},
                       {"server_city", "Test"},
                       {"ipName", name},
                       {"ip", ip},
                       {"bundleName", "Free Bundle"},
                       {"type", 1},
                       {"config", encodedConfig},
                       {"is_free", 0},
                       {"is_fast_server", 0},
                       {"is_gaming", 0},
                       {"is_online_stream", 0}};
}

// "net:[inode]" of the process's network namespace.
QByteArray networkNamespaceOf(const QString &process)
{
    // readlink does not add a terminating NUL, so the QByteArray is built from the returned
    // length; reading at most sizeof-1 bytes into a zeroed buffer keeps it terminated anyway, and
    // a failed call (length -1) gives an empty result.
    char target[64] = {};
    const QByteArray link = QStringLiteral("/proc/%1/ns/net").arg(process).toLocal8Bit();
    const ssize_t length = ::readlink(link.constData(), target, sizeof(target) - 1);
    return length > 0 ? QByteArray(target, static_cast<int>(length)) : QByteArray();
}

// Process ids of the OpenVPN programs still running in this namespace.
QList<qint64> openVpnProcesses()
{
    QList<qint64> pids;
    // Every /proc entry is listed, but only names that parse as numbers are treated as processes;
    // the short-circuit in the condition below means comm is opened only for those.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile comm(QStringLiteral("/proc/%1/comm").arg(entry));
        // A process counts only when both its comm name is openvpn and its exe link points at
        // /usr/sbin/openvpn, so another program that merely calls itself openvpn is not counted.
        if (number && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "openvpn" &&
            QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(entry)) ==
                QStringLiteral("/usr/sbin/openvpn")) {
            // Only clients in this namespace: the gateway's server and other namespaces' clients are
            // visible here too.
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
            // Compares the namespace link of the candidate with that of this test process through
            // /proc/self.
            const bool sameNamespace = networkNamespaceOf(entry) == networkNamespaceOf(QStringLiteral("self"));
            // Of the processes that pass the namespace check, only those whose command line
            // contains --management-client are returned.
            if (sameNamespace && cmdline.open(QIODevice::ReadOnly) &&
                cmdline.readAll().contains("--management-client"))
                pids << pid;
        }
    }
    // The pids come back in /proc listing order; the tests only use the size, membership and, with
    // exactly one entry, the first.
    return pids;
}

} // namespace

// Each test builds a fresh TestHome, development service and MainWindow and drives them through
// their named widgets and the tray menu. The OpenConnectConnection singleton outlives every test,
// so cleanup() must leave it with no tunnel and no runner before the next test starts.
class TestOpenVpnWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void connectPingDisconnect();
    void failedAttemptReturnsToDisconnected_data();
    void failedAttemptReturnsToDisconnected();
    void serverWithoutConfigurationIsRefused();
    void pickingAnotherServerReconnectsOnce();
    void gatewayRestartIsSurvived();
    void trayConnectWhileLoggedOutDoesNothing();
    void trayQuitWhileConnectedWaitsForDisconnected();

private:
    void openWindow(const QString &accountPassword, const QString &encodedConfig);
    void connectWithButton();
    template <typename T> T *widget(const char *name) const
    {
        T *found = window->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }
    QStackedWidget *pages() const { return widget<QStackedWidget>("stackedWidget_2"); }
    QAction *trayAction(int index) const
    {
        auto *tray = window->findChild<QSystemTrayIcon *>();
        return tray && tray->contextMenu() ? tray->contextMenu()->actions().value(index) : nullptr;
    }
    QList<QMessageBox *> visibleNotices() const
    {
        QList<QMessageBox *> shown;
        for (QMessageBox *box : window->findChildren<QMessageBox *>()) {
            if (box->isVisible())
                shown << box;
        }
        return shown;
    }

    std::unique_ptr<TestHome> home;
    std::unique_ptr<DevService> service;
    std::unique_ptr<MainWindow> window;
};

// Waits for the tray only when the gateway is there; without it there is nothing to wait for.
void TestOpenVpnWindow::initTestCase()
{
    // The wrapper starts a display with a system tray (trayer); it may take a moment to appear.
    if (OpenVpnTestGateway::available())
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
}

void TestOpenVpnWindow::init()
{
    TRAVINE_REQUIRE_OPENVPN_GATEWAY();
    // Each test gets its own TestHome, released last in cleanup() after the window and the
    // service.
    home = std::make_unique<TestHome>();
}

void TestOpenVpnWindow::cleanup()
{
    // Only a test that built a window can have started a tunnel, so only then is disconnect()
    // asked for.
    if (window)
        OpenConnectConnection::instance()->disconnect();
    // The runner is a child of the connection (new OpenVpnRunner(this) in connectOpenVpn), so this
    // waits until none is left; the timeout is the runner's exit grace plus a 5 s margin.
    QTRY_VERIFY_WITH_TIMEOUT(!OpenConnectConnection::instance()->findChild<OpenVpnRunner *>(),
                             OpenVpnRunner::exitGraceMs + 5000);
    window.reset();
    // Lets queued events run after the window is gone and before the service it talked to is
    // stopped.
    QCoreApplication::processEvents();
    service.reset();
    home.reset();
}

// Servers 1 and 2 both lead to the test gateway; 1 is selected after the login.
void TestOpenVpnWindow::openWindow(const QString &accountPassword, const QString &encodedConfig)
{
    // Two entries with the same configuration but different addresses (host and address), so
    // switching from 1 to 2 shows up as a change of the stored ip.
    service = std::make_unique<DevService>(
        QJsonArray{server(1, "Gateway One", OpenVpnTestGateway::host(), encodedConfig),
                   server(2, "Gateway Two", OpenVpnTestGateway::address(), encodedConfig)});
    service->addAccount(OpenVpnTestGateway::username(), accountPassword);
    QVERIFY2(service->start(), qPrintable(service->errorString()));
    // The deployment file is written before MainWindow is constructed, pointing at this service's
    // base URL.
    Travine::Testing::writeDeployment(home->path(), service->baseUrl());

    window = std::make_unique<MainWindow>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Login runs through the window as a user would: home page, credentials, then the login
    // button.
    QTest::mouseClick(widget<QPushButton>("btnHomeLogin"), Qt::LeftButton);
    widget<QLineEdit>("username")->setText(OpenVpnTestGateway::username());
    widget<QLineEdit>("password")->setText(accountPassword);
    QTest::mouseClick(widget<QPushButton>("btnLogin"), Qt::LeftButton);
    // Index 2 of the outer stack is the logged-in area; inside it, page 1 of stackedWidget_2 is
    // the disconnected page and page 2 the connected one.
    QTRY_COMPARE(widget<QStackedWidget>("stackedWidget")->currentIndex(), 2);
    QCOMPARE(pages()->currentIndex(), 1);
}

void TestOpenVpnWindow::connectWithButton()
{
    QTest::mouseClick(widget<QPushButton>("btnConnect"), Qt::LeftButton);
    // Waits for the connected page, allowing up to tunnelTimeoutMs for the tunnel.
    QTRY_COMPARE_WITH_TIMEOUT(pages()->currentIndex(), 2, tunnelTimeoutMs);
}

void TestOpenVpnWindow::connectPingDisconnect()
{
    openWindow(OpenVpnTestGateway::password(), OpenVpnTestGateway::encodedTemplate());
    connectWithButton();
    // The label text is polled, since it may be filled in after the connected page appears.
    QTRY_VERIFY(widget<QLabel>("lblConnectIP")->text().startsWith(QStringLiteral("Protected IP: 127.0.0.1")));
    QVERIFY(widget<QPushButton>("btnConnect")->isEnabled());
    // A ping to the tunnel's server end shows traffic actually flows through the tunnel.
    QVERIFY(OpenVpnTestGateway::ping(OpenVpnTestGateway::tunnelServer()));
    QVERIFY(trayAction(0));
    // Tray action 0 follows the state: Disconnect while connected, Connect while disconnected.
    QCOMPARE(trayAction(0)->text(), QStringLiteral("Disconnect"));
    // The stored ip of the connected server must be the host address of server 1.
    QCOMPARE(QSettings("connectedIPBundil", "Daskora Limited").value("ip").toString(),
             OpenVpnTestGateway::host());

    // Exactly one OpenVPN client must run for one connection.
    const QList<qint64> running = openVpnProcesses();
    QCOMPARE(running.size(), 1);
    const QString configFile = configFileOf(running.first());
    QVERIFY(!configFile.isEmpty());
    // The client's configuration file has a path, but the file is already gone from disk while the
    // tunnel is up.
    QVERIFY(!QFile::exists(configFile));

    QTest::mouseClick(widget<QPushButton>("btnDisconnect"), Qt::LeftButton);
    QTRY_COMPARE(pages()->currentIndex(), 1);
    QCOMPARE(widget<QLabel>("lbldefultCountry")->text(), QStringLiteral("Disconnected"));
    QVERIFY(widget<QPushButton>("btnConnect")->isEnabled());
    QCOMPARE(trayAction(0)->text(), QStringLiteral("Connect"));
    // After disconnecting, the client process must end within the runner's exit grace.
    QTRY_VERIFY_WITH_TIMEOUT(openVpnProcesses().isEmpty(), OpenVpnRunner::exitGraceMs);
    QVERIFY(!QFile::exists(configFile));
}

void TestOpenVpnWindow::failedAttemptReturnsToDisconnected_data()
{
    QTest::addColumn<bool>("wrongPassword");
    QTest::addColumn<QString>("extraConfig");
    // A wrong account password makes the gateway refuse the login.
    QTest::newRow("wrong password") << true << QString();
    // The correct password, but the configuration gains a line loading an OpenVPN plugin; this
    // attempt must also end in Disconnected without ever reaching Connected.
    QTest::newRow("configuration loads a plugin")
        << false
        << "plugin /usr/lib/x86_64-linux-gnu/openvpn/plugins/openvpn-plugin-down-root.so /bin/true\n";
}

void TestOpenVpnWindow::failedAttemptReturnsToDisconnected()
{
    QFETCH(bool, wrongPassword);
    QFETCH(QString, extraConfig);
    // The template is decoded, the extra line appended and the result re-encoded, so the server
    // entry carries the altered configuration.
    const QByteArray config =
        QByteArray::fromBase64(OpenVpnTestGateway::encodedTemplate().toLatin1()) + extraConfig.toLatin1();
    openWindow(wrongPassword ? QStringLiteral("wrong") : OpenVpnTestGateway::password(),
               QString::fromLatin1(config.toBase64()));
    // The spy is attached after login, so it records only statuses caused by the click below.
    QSignalSpy statuses(OpenConnectConnection::instance().get(), &OpenConnectConnection::statusChanged);

    QTest::mouseClick(widget<QPushButton>("btnConnect"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(statusesOf(statuses).contains(Disconnected), tunnelTimeoutMs);
    QTRY_COMPARE(widget<QLabel>("lbldefultCountry")->text(), QStringLiteral("Disconnected"));
    QCOMPARE(pages()->currentIndex(), 1);
    QVERIFY(widget<QPushButton>("btnConnect")->isEnabled());
    // Disconnected alone is not enough: no Connected may have appeared on the way.
    QVERIFY(!statusesOf(statuses).contains(Connected));
    // A failed attempt returns to the disconnected page quietly, with no message box left shown.
    QVERIFY(visibleNotices().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(openVpnProcesses().isEmpty(), OpenVpnRunner::exitGraceMs);
}

void TestOpenVpnWindow::serverWithoutConfigurationIsRefused()
{
    // An empty encoded configuration decodes to an empty config, so connectOpenVpn() returns 4
    // before any runner exists; that is why no status and no runner are expected below.
    openWindow(OpenVpnTestGateway::password(), QString());
    QSignalSpy statuses(OpenConnectConnection::instance().get(), &OpenConnectConnection::statusChanged);

    QTest::mouseClick(widget<QPushButton>("btnConnect"), Qt::LeftButton);
    // The window answers the refusal with exactly one notice naming the server as invalid.
    QTRY_COMPARE(visibleNotices().size(), 1);
    QVERIFY(visibleNotices().first()->text().contains(QStringLiteral("Invalid server")));
    // Nothing started, so Connect is offered again at once.
    QVERIFY(widget<QPushButton>("btnConnect")->isEnabled());
    QCOMPARE(pages()->currentIndex(), 1);
    // No statusChanged at all, since no attempt was started.
    QVERIFY(statuses.isEmpty());
    QVERIFY(!OpenConnectConnection::instance()->findChild<OpenVpnRunner *>());
}

void TestOpenVpnWindow::pickingAnotherServerReconnectsOnce()
{
    openWindow(OpenVpnTestGateway::password(), OpenVpnTestGateway::encodedTemplate());
    connectWithButton();
    // Remembers the first client's pid so its exit can be checked after the switch.
    const QList<qint64> first = openVpnProcesses();
    QCOMPARE(first.size(), 1);

    // Spy attached once connected, so it sees only what the switch causes.
    QSignalSpy statuses(OpenConnectConnection::instance().get(), &OpenConnectConnection::statusChanged);
    auto *tree = widget<QTreeWidget>("treeWidget");
    // A click during the opening animation lands nowhere; a person waits for it, the test skips it.
    tree->setAnimated(false);
    // Clicks the row's centre after scrolling it into view; a failing QVERIFY inside the lambda
    // returns from the lambda, not from the test.
    auto click = [tree](QTreeWidgetItem *row) {
        tree->scrollToItem(row);
        const QRect place = tree->visualItemRect(row);
        QVERIFY(!place.isEmpty());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
    };
    const QList<QTreeWidgetItem *> rows =
        tree->findItems(QStringLiteral("Gateway Two"), Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(rows.size(), 1);
    // The server row sits under a parent row, which has to be expanded before the server row
    // itself can be clicked.
    if (!rows.first()->parent()->isExpanded())
        click(rows.first()->parent());
    QVERIFY(rows.first()->parent()->isExpanded());
    click(rows.first());

    // Waits for exactly one Connected from the new server.
    QTRY_COMPARE_WITH_TIMEOUT(statusesOf(statuses).count(Connected), 1, tunnelTimeoutMs);
    QTRY_COMPARE(pages()->currentIndex(), 2);
    // The whole sequence must be one teardown and one setup: Disconnected for the old tunnel, then
    // Connecting and Connected for the new one.
    QCOMPARE(statusesOf(statuses), (QList<Status>{Disconnected, Connecting, Connected}));
    // The store now names server 2 and its address rather than server 1's host.
    QCOMPARE(QSettings("connectedIPBundil", "Daskora Limited").value("ipID").toInt(), 2);
    QCOMPARE(QSettings("connectedIPBundil", "Daskora Limited").value("ip").toString(),
             OpenVpnTestGateway::address());
    // The old client must exit, leaving exactly one client, the new one.
    QTRY_VERIFY_WITH_TIMEOUT(!openVpnProcesses().contains(first.first()), OpenVpnRunner::exitGraceMs);
    QCOMPARE(openVpnProcesses().size(), 1);
    QVERIFY(OpenVpnTestGateway::ping(OpenVpnTestGateway::tunnelServer()));
    // Nothing more follows.
    QTest::qWait(500);
    // After half a second the spy still holds only those three statuses.
    QCOMPARE(statuses.count(), 3);
}

void TestOpenVpnWindow::gatewayRestartIsSurvived()
{
    openWindow(OpenVpnTestGateway::password(), OpenVpnTestGateway::encodedTemplate());
    connectWithButton();
    // Spy attached after connecting, so it sees only what the gateway restart causes.
    QSignalSpy statuses(OpenConnectConnection::instance().get(), &OpenConnectConnection::statusChanged);

    QVERIFY(OpenVpnTestGateway::restart());
    // A reconnect after a gateway restart may take longer than a first connect, hence 60 s.
    QTRY_VERIFY_WITH_TIMEOUT(statusesOf(statuses).contains(Connected), 60000);
    QTRY_COMPARE(pages()->currentIndex(), 2);
    // The tunnel must recover in place: it goes to Connecting first and never reports Disconnected
    // on the way back.
    QCOMPARE(statusesOf(statuses).first(), Connecting);
    QVERIFY(!statusesOf(statuses).contains(Disconnected));
    QVERIFY(OpenVpnTestGateway::ping(OpenVpnTestGateway::tunnelServer()));
}

void TestOpenVpnWindow::trayConnectWhileLoggedOutDoesNothing()
{
    // A server connected in an earlier run is on record; logged out, the tray must not use it.
    QSettings store("connectedIPBundil", "Daskora Limited");
    // Writes a complete record of a previously connected server (id, configuration, type, ip) and
    // syncs it to disk before the window reads it.
    store.setValue("ipID", 1);
    store.setValue("config", OpenVpnTestGateway::encodedTemplate());
    store.setValue("type", 1);
    store.setValue("ip", OpenVpnTestGateway::host());
    store.sync();
    // A service with no servers and no accounts, so no login can happen.
    service = std::make_unique<DevService>();
    QVERIFY2(service->start(), qPrintable(service->errorString()));
    Travine::Testing::writeDeployment(home->path(), service->baseUrl());
    // Credentials are set directly on the singleton, so the only thing that may stop the tray from
    // connecting is the logged-out window.
    OpenConnectConnection::instance()->setUsername(OpenVpnTestGateway::username());
    OpenConnectConnection::instance()->setPassword(OpenVpnTestGateway::password());
    window = std::make_unique<MainWindow>();
    window->show();
    QVERIFY(trayAction(0));
    // Logged out, tray action 0 still offers Connect.
    QCOMPARE(trayAction(0)->text(), QStringLiteral("Connect"));

    QSignalSpy statuses(OpenConnectConnection::instance().get(), &OpenConnectConnection::statusChanged);
    // Triggering Connect must start nothing: no status within half a second, no client process, no
    // runner.
    trayAction(0)->trigger();
    QTest::qWait(500);
    QVERIFY(statuses.isEmpty());
    QVERIFY(openVpnProcesses().isEmpty());
    QVERIFY(!OpenConnectConnection::instance()->findChild<OpenVpnRunner *>());
}

void TestOpenVpnWindow::trayQuitWhileConnectedWaitsForDisconnected()
{
    openWindow(OpenVpnTestGateway::password(), OpenVpnTestGateway::encodedTemplate());
    connectWithButton();
    // Tray action 1 is Quit.
    QAction *quit = trayAction(1);
    QVERIFY(quit);
    QCOMPARE(quit->text(), QStringLiteral("Quit"));
    QSignalSpy statuses(OpenConnectConnection::instance().get(), &OpenConnectConnection::statusChanged);

    // The application's own loop: Quit must end it, and only once Disconnected has been handled.
    QTimer::singleShot(0, quit, &QAction::trigger);
    QTimer guard;
    guard.setSingleShot(true);
    // Guard: if Quit does not end the loop within tunnelTimeoutMs, the loop ends with code 1 and
    // the comparison below fails.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(tunnelTimeoutMs);
    const int code = QCoreApplication::exec();
    // Code 0 means Quit itself ended the loop.
    QCOMPARE(code, 0);
    // Quitting must produce exactly one Disconnected, and the window must already be on the
    // disconnected page when exec() returns.
    QCOMPARE(statusesOf(statuses), QList<Status>{Disconnected});
    QCOMPARE(pages()->currentIndex(), 1);
    // The client process still has to exit within the runner's grace after the loop has ended.
    QTRY_VERIFY_WITH_TIMEOUT(openVpnProcesses().isEmpty(), OpenVpnRunner::exitGraceMs);
}

QTEST_MAIN(TestOpenVpnWindow)
#include "test_openvpnwindow.moc"
