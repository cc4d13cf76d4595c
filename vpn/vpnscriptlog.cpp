/*
 * Handles the library's tunnel set-up callback and collects the routing script's log.
 * setupTunCallback runs the script found beside the executable against the tunnel device, records
 * an error if that fails, and copies the script's log into the connection log. It reports
 * Connected only the first time set-up succeeds. captureScriptLog reads vpnc.log from the
 * temporary directory line by line in the locale's encoding and deletes it afterwards.
 */
#include "vpn/openconnectconnection.h"

#include "vpn/connectionlog.h"
#include "common/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextCodec>
#include <QTextStream>

#include <openconnect.h>

namespace Travine {

void OpenConnectConnection::setupTunCallback(void *privdata)
{
    auto *connection = static_cast<OpenConnectConnection *>(privdata);
    // The path is built as UTF-8 bytes because the library takes a C string.
    const QByteArray scriptPath = QCoreApplication::applicationDirPath().toUtf8() +
                                  QString(QDir::separator()).toUtf8() +
                                  Platform::routingScriptName().toUtf8();
    const bool deviceReady =
        openconnect_setup_tun_device(connection->vpninfo, scriptPath.constData(), nullptr) == 0;
    if (!deviceReady)
        connection->m_lastError = QStringLiteral("Error setting up the TUN device");
    connection->captureScriptLog();
    // The tunnel counts as up only once the routing script has configured the device.
    if (deviceReady && !connection->tunnelReported) {
        connection->tunnelReported = true;
        emit connection->statusChanged(Connected);
    }
}

void OpenConnectConnection::captureScriptLog()
{
    const QString path =
        QDir::toNativeSeparators(QDir::tempPath()) + QDir::separator() + QStringLiteral("vpnc.log");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        log(QStringLiteral("Could not open ") + path + QStringLiteral(": ") + QString::number(file.error()));
        return;
    }
    QTextStream lines(&file);
    lines.setCodec(QTextCodec::codecForLocale());
    QString line;
    while (lines.readLineInto(&line))
        log(line);
    file.close();
    // Removing the file keeps a later capture from logging these lines twice.
    if (!file.remove())
        log(QStringLiteral("Could not remove ") + path + QStringLiteral(": ") +
            QString::number(file.error()));
}

} // namespace Travine
