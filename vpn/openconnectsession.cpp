#include "vpn/openconnectconnection.h"

#include "vpn/connectionlog.h"
#include "common/platform.h"
#include "vpn/openconnectserver.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThreadPool>
#include <QtConcurrent>

#include <openconnect.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace Travine {

// Result 5: the library could not set up a handle or its command channel.
int OpenConnectConnection::connectOpenConnect()
{
    qDebug() << "Connecting Via Open Connect";
    if (!m_server || m_server->gateway().isEmpty())
        return 4;
    if (m_username.isEmpty() || m_password.isEmpty())
        return 3;

    // A Disconnected of the previous attempt still queued for this object would
    // otherwise forget the command socket of the attempt started below.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (commandSocket != -1)
        return 1;
    if (watcher.isRunning()) {
        if (!workerEnding)
            return 2;
        // It has sent its last Disconnected and is only returning.
        watcher.waitForFinished();
    }

    static std::once_flag exitHook;
    std::call_once(exitHook, [] { qAddPostRoutine(&OpenConnectConnection::stopWorkerAtExit); });

    // The previous attempt's worker has ended: its handle is ours to release.
    if (vpninfo) {
        openconnect_vpninfo_free(vpninfo);
        vpninfo = nullptr;
    }
    vpninfo = openconnect_vpninfo_new(tr("Travine").toLatin1().constData(), validatePeerCert, nullptr,
                                      processAuthForm, progressCallback, this);
    if (!vpninfo) {
        m_lastError = QStringLiteral("initial setup fails");
        return 5;
    }
    // Failure is -1 (INVALID_SOCKET) on Windows and a negative error number here.
    const qint64 socket = static_cast<qint64>(openconnect_setup_cmd_pipe(vpninfo));
    if (socket < 0) {
        log(QStringLiteral("invalid socket"));
        m_lastError = QStringLiteral("pipe setup fails");
        openconnect_vpninfo_free(vpninfo);
        vpninfo = nullptr;
        return 5;
    }
    commandSocket = socket;
    Platform::makeSocketBlocking(commandSocket);

    // Trace output (per-packet lines) never reaches the hub.
    openconnect_set_loglevel(vpninfo, PRG_INFO);
    openconnect_set_stats_handler(vpninfo, statsCallback);
    m_server->setProtocol(QStringLiteral("anyconnect"));
    openconnect_set_protocol(vpninfo, m_server->protocolLatin1());
    openconnect_set_setup_tun_handler(vpninfo, setupTunCallback);
    openconnect_parse_url(vpninfo, m_server->gateway().toLocal8Bit().constData());

    workerEnding = false;
    usernameSent = false;
    passwordSent = false;
    previousFormEmpty = false;
    tunnelReported = false;
    watcher.setFuture(
        QtConcurrent::run(QThreadPool::globalInstance(), &OpenConnectConnection::connectionWorker, this));
    return 0;
}

void OpenConnectConnection::disconnectOpenConnect()
{
    qDebug() << "Disconnecting Open Connect";
    if (commandSocket == -1) {
        emit statusChanged(Disconnected);
        return;
    }
    emit statusChanged(Disconnecting);
    int errorNumber = 0;
    if (!Platform::sendByte(commandSocket, OC_CMD_CANCEL, &errorNumber))
        log(QStringLiteral("term_thread: IPC error: ") + QString::number(errorNumber));
    commandSocket = -1;
    Platform::sleepMilliseconds(200);
}

void OpenConnectConnection::waitForWorker()
{
    if (watcher.isRunning()) {
        disconnectOpenConnect(); // the worker is an OpenConnect attempt whatever type is set now
        for (int i = 0; i < 10 && watcher.isRunning(); ++i)
            Platform::sleepMilliseconds(200);
    }
    // A worker that is still running keeps using the handle.
    if (vpninfo && !watcher.isRunning()) {
        openconnect_vpninfo_free(vpninfo); // closes the command channel too
        vpninfo = nullptr;
        commandSocket = -1;
    }
}

// The application object's destructor waits for every pool thread without a
// limit, so a tunnel still up at that point is stopped here first.
void OpenConnectConnection::stopWorkerAtExit()
{
    instance()->waitForWorker();
}

void OpenConnectConnection::connectionWorker(OpenConnectConnection *connection)
{
    openconnect_info *const vpn = connection->vpninfo;
    emit connection->statusChanged(Connecting);
    openconnect_set_reported_os(vpn, "win");

    if (openconnect_obtain_cookie(vpn) != 0) {
        connection->m_lastError = QStringLiteral("Authentication error; cannot obtain cookie");
    } else if (openconnect_make_cstp_connection(vpn) != 0) {
        connection->m_lastError = QStringLiteral("Error establishing the CSTP channel");
    } else {
        const int dtlsResult = openconnect_setup_dtls(vpn, 25);
        if (dtlsResult != 0) {
            connection->m_lastError = QStringLiteral("Error setting up DTLS (%1)").arg(dtlsResult);
            log(connection->m_lastError);
        }

        const oc_ip_info *info = nullptr;
        if (openconnect_get_ip_info(vpn, &info, nullptr, nullptr) == 0 && info) {
            auto withMask = [](const char *address, const char *mask) {
                if (!address)
                    return QString();
                QString text = QString::fromUtf8(address);
                if (mask)
                    text += QLatin1Char('/') + QString::fromUtf8(mask);
                return text;
            };
            connection->ipv4 = withMask(info->addr, info->netmask);
            connection->ipv6 = withMask(info->addr6, info->netmask6);
            QString servers = QString::fromUtf8(info->dns[0]);
            if (info->dns[1])
                servers += QStringLiteral(", ") + QString::fromUtf8(info->dns[1]);
            if (info->dns[2])
                servers += QLatin1Char(' ') + QString::fromUtf8(info->dns[2]);
            connection->dns = servers;
        }
        if (const char *cipher = openconnect_get_cstp_cipher(vpn))
            connection->cstpCipher = QString::fromUtf8(cipher);
        if (const char *cipher = openconnect_get_dtls_cipher(vpn))
            connection->dtlsCipher = QString::fromUtf8(cipher);

        // Connected is reported by the set-up handler once the device is configured.
        while (openconnect_mainloop(vpn, 300, 10) == 0) {
        }
        connection->m_lastError = QStringLiteral("Disconnected");
        connection->captureScriptLog();
    }
    connection->workerEnding = true;
    emit connection->statusChanged(Disconnected);
}

void OpenConnectConnection::progressCallback(void *, int level, const char *format, ...)
{
    if (level == PRG_TRACE)
        return;
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    QString text = QString::fromUtf8(buffer);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    log(text);
}

void OpenConnectConnection::statsCallback(void *privdata, const oc_stats *stats)
{
    emit static_cast<OpenConnectConnection *>(privdata)->statsChanged(stats->tx_bytes, stats->rx_bytes);
}

} // namespace Travine
