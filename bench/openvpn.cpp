// OpenVPN tunnel set-up through the real window against the plain `openvpn --config`
// command, alternating against the same gateway and configuration, 10 rounds each.
// Run inside run-with-openvpn-gateway.sh (see bench/openvpn.cmake):
//   window  = Connect click                -> the window's connected page
//   command = `openvpn --config` started   -> "Initialization Sequence Completed"
// Prints the medians and the ratio window/command; exits 1 when the ratio is above 1.25.

#include "app/mainwindow.h"

#include "tests/support/devservice.h"
#include "tests/support/testhome.h"
#include "tests/vpn/test_openvpngateway.h"
#include "vpn/openconnectconnection.h"
#include "vpn/openvpnrunner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using Travine::OpenConnectConnection;
using Travine::Testing::DevService;
using Travine::Testing::OpenVpnTestGateway;

namespace {

const int rounds = 10;
const int limitMs = 20000;
const double targetRatio = 1.25;

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    const int middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Runs the event loop until done() holds or the limit passes; false on time-out.
template <typename Condition> bool waitFor(Condition done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs the event loop until the connection page shows index; false on time-out. The time is
// taken when the page changes: the window goes on to ask for the public address afterwards.
bool waitForPage(QStackedWidget *pages, int index, const QElapsedTimer *timer = nullptr,
                 double *shownMs = nullptr)
{
    if (pages->currentIndex() == index)
        return true;
    QEventLoop loop;
    QObject::connect(pages, &QStackedWidget::currentChanged, &loop, [&](int shown) {
        if (shown != index)
            return;
        if (timer)
            *shownMs = timer->nsecsElapsed() / 1e6;
        loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, [&] { loop.exit(1); });
    return loop.exec() == 0;
}

// Milliseconds from the start of `openvpn --config` to its completed initialisation, or -1.
double plainCommandMs()
{
    QProcess openvpn;
    openvpn.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    openvpn.start(QCoreApplication::applicationDirPath() + QStringLiteral("/openvpn"),
                  {QStringLiteral("--config"), OpenVpnTestGateway::plainConfigPath(),
                   QStringLiteral("--verb"), QStringLiteral("3"), QStringLiteral("--suppress-timestamps")});
    QByteArray output;
    double elapsed = -1;
    while (openvpn.waitForReadyRead(limitMs)) {
        output += openvpn.readAll();
        if (output.contains("Initialization Sequence Completed")) {
            elapsed = timer.nsecsElapsed() / 1e6;
            break;
        }
    }
    openvpn.terminate();
    if (!openvpn.waitForFinished(5000))
        openvpn.kill();
    openvpn.waitForFinished();
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    // Diagnostics stay silent, as the plain command's output is only scanned, not printed.
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false");
    QApplication app(argc, argv);
    if (!OpenVpnTestGateway::available()) {
        std::fprintf(stderr, "run inside tests/vpn/run-with-openvpn-gateway.sh (root)\n");
        return 2;
    }

    Travine::Testing::TestHome home;
    const QJsonObject server{{"ip_id", 1},
                             {"countryName", "Testland"},
                             {"countryCode", "999"},
                             {"ipName", "Gateway"},
                             {"ip", OpenVpnTestGateway::address()},
                             {"bundleName", "Free Bundle"},
                             {"type", 1},
                             {"config", OpenVpnTestGateway::encodedTemplate()}};
    DevService service(QJsonArray{server});
    service.addAccount(OpenVpnTestGateway::username(), OpenVpnTestGateway::password());
    if (!service.start()) {
        std::fprintf(stderr, "development service: %s\n", qPrintable(service.errorString()));
        return 2;
    }
    Travine::Testing::writeDeployment(home.path(), service.baseUrl());

    MainWindow window;
    window.show();
    auto *pages = window.findChild<QStackedWidget *>(QStringLiteral("stackedWidget_2"));
    auto *connectButton = window.findChild<QPushButton *>(QStringLiteral("btnConnect"));
    auto *disconnectButton = window.findChild<QPushButton *>(QStringLiteral("btnDisconnect"));
    window.findChild<QPushButton *>(QStringLiteral("btnHomeLogin"))->click();
    window.findChild<QLineEdit *>(QStringLiteral("username"))->setText(OpenVpnTestGateway::username());
    window.findChild<QLineEdit *>(QStringLiteral("password"))->setText(OpenVpnTestGateway::password());
    window.findChild<QPushButton *>(QStringLiteral("btnLogin"))->click();
    if (!waitForPage(pages, 1)) {
        std::fprintf(stderr, "login failed\n");
        return 2;
    }

    QVector<double> windowMs;
    QVector<double> commandMs;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        double shownMs = 0;
        connectButton->click();
        if (!waitForPage(pages, 2, &timer, &shownMs)) {
            std::fprintf(stderr, "round %d: the window did not connect\n", round + 1);
            return 2;
        }
        windowMs << shownMs;
        disconnectButton->click();
        if (!waitForPage(pages, 1) ||
            !waitFor([] { return !OpenConnectConnection::instance()->findChild<OpenVpnRunner *>(); }) ||
            !waitFor([connectButton] { return connectButton->isEnabled(); })) {
            std::fprintf(stderr, "round %d: the window did not disconnect\n", round + 1);
            return 2;
        }

        const double plain = plainCommandMs();
        if (plain < 0) {
            std::fprintf(stderr, "round %d: openvpn --config did not connect\n", round + 1);
            return 2;
        }
        commandMs << plain;
        std::printf("round %2d: window %7.1f ms   openvpn --config %7.1f ms\n", round + 1, windowMs.last(),
                    plain);
    }

    const double ratio = median(windowMs) / median(commandMs);
    std::printf("median: window %.1f ms, openvpn --config %.1f ms, ratio %.2f (target <= %.2f)\n",
                median(windowMs), median(commandMs), ratio, targetRatio);
    return ratio <= targetRatio ? 0 : 1;
}
