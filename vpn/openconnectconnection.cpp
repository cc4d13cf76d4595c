/*
 * The OpenConnectConnection singleton holds the credentials, the server profile and the decoded
 * OpenVPN configuration, and routes connect() and disconnect() by type. For type 1 each attempt
 * creates an OpenVpnRunner child and relays its connecting, connected, disconnected and transfer
 * signals as statusChanged and statsChanged. A queued connection from the object to itself keeps
 * the status field in step with every statusChanged it emits and clears commandSocket on
 * Disconnected.
 */
#include "vpn/openconnectconnection.h"

#include "vpn/connectionlog.h"
#include "vpn/openconnectserver.h"
#include "vpn/openvpnrunner.h"

#include <QtDebug>

namespace Travine {

namespace {

// Replaces the first occurrence of placeholder, if any.
void replaceFirst(QString &text, const QString &placeholder, const QString &value)
{
    // Only the first occurrence is replaced; when the placeholder is absent the text is left
    // unchanged.
    const int position = text.indexOf(placeholder);
    if (position >= 0)
        text.replace(position, placeholder.size(), value);
}

} // namespace

std::shared_ptr<OpenConnectConnection> OpenConnectConnection::instance()
{
    // Function-local static, created on the first call; every caller shares this one object, and
    // the constructor is private.
    static std::shared_ptr<OpenConnectConnection> connection(new OpenConnectConnection);
    return connection;
}

OpenConnectConnection::OpenConnectConnection()
{
    // Registering Status lets it travel over queued connections such as the one below.
    qRegisterMetaType<Status>("Status");
    // Queued, so the status field is updated in this object's thread on the next event-loop pass,
    // not at the moment of emission.
    QObject::connect(
        this, &OpenConnectConnection::statusChanged, this,
        [this](Status value) {
            status = value;
            if (value == Disconnected)
                commandSocket = -1;
        },
        Qt::QueuedConnection);
}

OpenConnectConnection::~OpenConnectConnection()
{
    waitForWorker();
}

void OpenConnectConnection::setUsername(const QString &text)
{
    qDebug() << "set username:::" << text;
    m_username = text;
}

QString OpenConnectConnection::username() const
{
    return m_username;
}

void OpenConnectConnection::setPassword(const QString &text)
{
    m_password = text;
}

QString OpenConnectConnection::password() const
{
    return m_password;
}

void OpenConnectConnection::setType(int type)
{
    m_type = type;
}

int OpenConnectConnection::type() const
{
    return m_type;
}

std::shared_ptr<OpenConnectServer> OpenConnectConnection::server() const
{
    return m_server;
}

void OpenConnectConnection::setServer(const std::shared_ptr<OpenConnectServer> &profile)
{
    m_server = profile;
}

void OpenConnectConnection::setOpenVpnConfig(const QString &encodedConfig, const QString &serverAddress)
{
    // Decodes the base64 and cuts it at the first NUL; for example, "abc\0\0" keeps "abc".
    QByteArray decoded = QByteArray::fromBase64(encodedConfig.toLatin1());
    const int nul = decoded.indexOf('\0');
    if (nul >= 0)
        decoded.truncate(nul);
    QString config = QString::fromLatin1(decoded);

    const QStringList address = serverAddress.split(QLatin1Char(':'));
    const QString host = address.value(0);
    const QString port = address.value(1);
    // remoteIP and remotePort take the host and port, and remoteServerIP takes the host again;
    // each placeholder is replaced only once.
    replaceFirst(config, QStringLiteral("remoteIP"), host);
    replaceFirst(config, QStringLiteral("remotePort"), port);
    replaceFirst(config, QStringLiteral("remoteServerIP"), host);
    m_openVpnConfig = config;
}

QString OpenConnectConnection::openVpnConfig() const
{
    return m_openVpnConfig;
}

int OpenConnectConnection::connect()
{
    // Any type other than 1 or 2 returns 0 without starting anything.
    switch (m_type) {
    case 1:
        return connectOpenVpn();
    case 2:
        return connectOpenConnect();
    default:
        return 0;
    }
}

void OpenConnectConnection::disconnect()
{
    switch (m_type) {
    case 1:
        disconnectOpenVpn();
        break;
    case 2:
        disconnectOpenConnect();
        break;
    default:
        break;
    }
}

QString OpenConnectConnection::lastError() const
{
    return m_lastError;
}

void OpenConnectConnection::setLastError(const QString &text)
{
    m_lastError = text;
}

int OpenConnectConnection::connectOpenVpn()
{
    qDebug() << "Connecting Via Open VPN";
    // The configuration is checked before the credentials, so an empty configuration gives 4 even
    // when the credentials are also empty.
    if (m_openVpnConfig.isEmpty())
        return 4;
    if (m_username.isEmpty() || m_password.isEmpty())
        return 3;

    // A new runner for each attempt, parented to this object; the runner field is a QPointer, so
    // it reads null once that runner is destroyed.
    auto *attempt = new OpenVpnRunner(this);
    runner = attempt;
    QObject::connect(attempt, &OpenVpnRunner::transfer, this,
                     [this](qulonglong down, qulonglong up) { emit statsChanged(up, down); });
    // Captures this attempt's runner so its error is the one recorded; an empty error leaves the
    // previous lastError in place.
    QObject::connect(attempt, &OpenVpnRunner::disconnected, this, [this, attempt] {
        if (!attempt->lastError().isEmpty())
            setLastError(attempt->lastError());
        emit statusChanged(Disconnected);
    });
    QObject::connect(attempt, &OpenVpnRunner::connected, this, [this] { emit statusChanged(Connected); });
    QObject::connect(attempt, &OpenVpnRunner::connecting, this, [this] { emit statusChanged(Connecting); });

    // The runner's start result is only logged: this returns 0 whether or not the start succeeded.
    log(attempt->connect(m_openVpnConfig, m_username, m_password) ? QStringLiteral("OpenVPN Connect Success")
                                                                  : QStringLiteral("OpenVPN Connect Failed"));
    return 0;
}

void OpenConnectConnection::disconnectOpenVpn()
{
    qDebug() << "Disconnecting OpenVPN";
    // With no live runner, disconnecting does nothing.
    if (runner)
        runner->disconnect();
}

} // namespace Travine
