// AnyConnect tunnel set-up through the real window against the `openconnect`
// command, alternating against the same local ocserv gateway, 10 rounds each.
// Run inside run-with-ocserv-gateway.sh (see bench/openconnect.cmake):
//   window up   = connect toggle (the tray's Connect) -> the window's connected page
//   command up  = `openconnect` started               -> tun0 has its address
//   (also shown: -> the script's route for the pool is in place; the window reports
//   Connected only after the routing script has finished)
//   window down = Disconnect click                    -> the window's not-connected page
//   command down = SIGTERM                            -> the command has ended
// Prints the medians and the ratio window/command for the set-up; exits 1 when
// the ratio is above 1.25.

#include "tests/vpn/test_openconnect_gatewaywindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkInterface>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>

using Travine::Testing::GatewayWindow;

namespace {

const int rounds = 10;
const int limitMs = 20000;

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    const int middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double elapsedMs(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// Runs the event loop until the connection page shows index and returns the
// milliseconds from `since` to the page switch, or -1 on time-out. The switch is
// stamped when it happens: the window's status handler goes on afterwards (the
// public address request), which is not part of the set-up.
double msUntilPage(QStackedWidget *pages, int index, const QElapsedTimer &since)
{
    QEventLoop loop;
    double shownAfter = -1;
    QObject::connect(pages, &QStackedWidget::currentChanged, &loop, [&](int shown) {
        if (shown == index && shownAfter < 0) {
            shownAfter = elapsedMs(since);
            loop.quit();
        }
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return shownAfter;
}

bool tunnelHasAddress()
{
    const QNetworkInterface tun = QNetworkInterface::interfaceFromName(QStringLiteral("tun0"));
    return tun.isValid() && !tun.addressEntries().isEmpty();
}

// vpnc-script's split route for the tunnel pool 10.242.0.0/24, one of its last steps.
bool tunnelRouted()
{
    QFile routes(QStringLiteral("/proc/net/route"));
    return routes.open(QIODevice::ReadOnly) && routes.readAll().contains("tun0\t0000F20A");
}

bool noTunnelDevice()
{
    return QDir(QStringLiteral("/sys/class/net"))
        .entryList({QStringLiteral("tun*")}, QDir::Dirs | QDir::System)
        .isEmpty();
}

// Polls every millisecond; the window side is measured by signal, so the
// command side gets the finest polling that is practical.
bool pollFor(const std::function<bool()> &condition)
{
    QElapsedTimer limit;
    limit.start();
    while (!condition()) {
        if (limit.elapsed() > limitMs)
            return false;
        QThread::usleep(1000);
    }
    return true;
}

bool fail(const char *what)
{
    std::fprintf(stderr, "bench_openconnect: %s\n", what);
    return false;
}

bool windowRound(GatewayWindow &gateway, QVector<double> &up, QVector<double> &down)
{
    QElapsedTimer timer;
    timer.start();
    QTimer::singleShot(0, gateway.window(), &MainWindow::toggleConnection); // the tray's Connect
    const double connected = msUntilPage(gateway.connectionPages(), 2, timer);
    if (connected < 0)
        return fail("window did not connect");
    up.append(connected);
    timer.start();
    QTimer::singleShot(0, gateway.disconnectButton(), &QPushButton::click);
    const double disconnected = msUntilPage(gateway.connectionPages(), 1, timer);
    if (disconnected < 0)
        return fail("window did not disconnect");
    down.append(disconnected);
    return pollFor(noTunnelDevice) || fail("tunnel device left after the window's disconnect");
}

bool commandRound(const QString &pin, QVector<double> &up, QVector<double> &routed, QVector<double> &down)
{
    QProcess command;
    command.setProcessChannelMode(QProcess::MergedChannels);
    command.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    command.start(QStringLiteral("openconnect"),
                  {QStringLiteral("--protocol=anyconnect"), QStringLiteral("--user=") + GatewayWindow::user,
                   QStringLiteral("--passwd-on-stdin"), QStringLiteral("--servercert"), pin,
                   QStringLiteral("--script"), QStringLiteral("/usr/share/vpnc-scripts/vpnc-script"),
                   QStringLiteral("--non-inter"),
                   QStringLiteral("https://%1/").arg(GatewayWindow::gatewayHost)});
    if (!command.waitForStarted())
        return fail("openconnect did not start");
    command.write(GatewayWindow::password.toUtf8() + '\n');
    command.waitForBytesWritten();
    command.closeWriteChannel();
    if (!pollFor(tunnelHasAddress))
        return fail("openconnect did not bring up tun0");
    up.append(elapsedMs(timer));
    if (!pollFor(tunnelRouted))
        return fail("openconnect's script did not route the pool");
    routed.append(elapsedMs(timer));
    timer.start();
    command.terminate();
    if (!command.waitForFinished(limitMs))
        return fail("openconnect did not end");
    down.append(elapsedMs(timer));
    return pollFor(noTunnelDevice) || fail("tunnel device left after openconnect");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("TVC_GATEWAY_DIR"))
        return fail("run inside tests/vpn/run-with-ocserv-gateway.sh as root"), 2;
    QFile pinFile(qEnvironmentVariable("TVC_GATEWAY_DIR") + QStringLiteral("/pin.txt"));
    if (!pinFile.open(QIODevice::ReadOnly))
        return fail("no pin.txt in the gateway folder"), 2;
    const QString pin = QString::fromLatin1(pinFile.readAll()).trimmed();

    GatewayWindow gateway;
    QString error;
    if (!gateway.open(&error)) {
        std::fprintf(stderr, "bench_openconnect: %s\n", qPrintable(error));
        return 2;
    }

    QVector<double> windowUp, windowDown, commandUp, commandRouted, commandDown;
    for (int round = 0; round < rounds; ++round) {
        const bool windowFirst = round % 2 == 0;
        if (windowFirst && !windowRound(gateway, windowUp, windowDown))
            return 2;
        if (!commandRound(pin, commandUp, commandRouted, commandDown))
            return 2;
        if (!windowFirst && !windowRound(gateway, windowUp, windowDown))
            return 2;
    }

    const double ratio = median(windowUp) / median(commandUp);
    std::printf("rounds                      %d (alternating)\n", rounds);
    std::printf("set-up, window   median ms  %.1f\n", median(windowUp));
    std::printf("set-up, command  median ms  %.1f\n", median(commandUp));
    std::printf("set-up ratio window/command %.2f (target <= 1.25)\n", ratio);
    std::printf("command, pool routed median ms %.1f (ratio window/routed %.2f)\n", median(commandRouted),
                median(windowUp) / median(commandRouted));
    std::printf("disconnect, window  median ms %.1f\n", median(windowDown));
    std::printf("disconnect, command median ms %.1f\n", median(commandDown));
    return ratio <= 1.25 ? 0 : 1;
}
