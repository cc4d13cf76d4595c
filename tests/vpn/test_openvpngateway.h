#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QtTest>

#include "common/status.h"

namespace Travine::Testing {

// The private OpenVPN network that tests/vpn/run-with-openvpn-gateway.sh builds around a
// test binary: this process runs in the client namespace, the gateway answers at address().
class OpenVpnTestGateway
{
public:
    static bool available() { return !directory().isEmpty(); }
    static QString directory() { return QString::fromLocal8Bit(qgetenv("TRAVINE_OPENVPN_GATEWAY_DIR")); }

    static QString address() { return QStringLiteral("10.231.0.1:1194"); }
    static QString host() { return QStringLiteral("10.231.0.1"); }
    // The gateway's own address inside the tunnel.
    static QString tunnelServer() { return QStringLiteral("10.232.0.1"); }

    // Client configuration with the "remoteIP" and "remotePort" placeholders, as Base64.
    static QString encodedTemplate()
    {
        return QString::fromLatin1(read(QStringLiteral("client-template.conf")).toBase64());
    }
    static QString plainConfigPath()
    {
        return QDir(directory()).filePath(QStringLiteral("client-plain.conf"));
    }

    static QString username() { return line(0); }
    static QString password() { return line(1); }

    // Stops the gateway's OpenVPN server and starts it again.
    static bool restart() { return runScript(QStringLiteral("restart")); }

    static bool ping(const QString &target)
    {
        return QProcess::execute(QStringLiteral("ping"),
                                 {QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
                                  QStringLiteral("2"), target}) == 0;
    }

private:
    static QByteArray read(const QString &name)
    {
        QFile file(QDir(directory()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QString line(int index)
    {
        return QString::fromUtf8(read(QStringLiteral("creds.txt"))).split(QLatin1Char('\n')).value(index);
    }
    static bool runScript(const QString &command)
    {
        const QString script = QDir(QString::fromLocal8Bit(qgetenv("TRAVINE_SOURCE_DIR")))
                                   .filePath(QStringLiteral("scripts/openvpn-gateway.sh"));
        return QProcess::execute(script, {command, directory()}) == 0;
    }
};

// The statuses a spy on statusChanged recorded, in order.
inline QList<Status> statusesOf(const QSignalSpy &spy)
{
    QList<Status> statuses;
    for (const QList<QVariant> &arguments : spy)
        statuses << arguments.at(0).value<Status>();
    return statuses;
}

// The file named after "--config" on the process's command line.
inline QString configFileOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> arguments = file.readAll().split('\0');
    const int index = arguments.indexOf("--config");
    return index >= 0 ? QString::fromLocal8Bit(arguments.value(index + 1)) : QString();
}

} // namespace Travine::Testing

// Skips a test that needs the gateway when it is absent; fails instead in CI.
#define TRAVINE_REQUIRE_OPENVPN_GATEWAY()                                                                    \
    do {                                                                                                     \
        if (!Travine::Testing::OpenVpnTestGateway::available()) {                                            \
            if (qgetenv("TRAVINE_REQUIRE_ROOT_TESTS") == "1")                                                \
                QFAIL("the OpenVPN test network is missing (needs root and /dev/net/tun)");                  \
            QSKIP("needs root and /dev/net/tun for the OpenVPN test network");                               \
        }                                                                                                    \
    } while (false)
