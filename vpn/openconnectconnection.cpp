#include "vpn/openconnectconnection.h"

#include "vpn/openconnectserver.h"
#include "vpn/openvpnrunner.h"

namespace Travine {

std::shared_ptr<OpenConnectConnection> OpenConnectConnection::instance()
{
    static std::shared_ptr<OpenConnectConnection> connection(new OpenConnectConnection);
    return connection;
}

OpenConnectConnection::OpenConnectConnection() = default;
OpenConnectConnection::~OpenConnectConnection() = default;

void OpenConnectConnection::setUsername(const QString &text) { m_username = text; }
QString OpenConnectConnection::username() const { return m_username; }
void OpenConnectConnection::setPassword(const QString &text) { m_password = text; }
QString OpenConnectConnection::password() const { return m_password; }
void OpenConnectConnection::setType(int type) { m_type = type; }
int OpenConnectConnection::type() const { return m_type; }
std::shared_ptr<OpenConnectServer> OpenConnectConnection::server() const { return m_server; }
void OpenConnectConnection::setServer(const std::shared_ptr<OpenConnectServer> &profile) { m_server = profile; }
void OpenConnectConnection::setOpenVpnConfig(const QString &, const QString &) {}
QString OpenConnectConnection::openVpnConfig() const { return m_openVpnConfig; }
int OpenConnectConnection::connect() { return 0; }
void OpenConnectConnection::disconnect() {}
QString OpenConnectConnection::lastError() const { return m_lastError; }
void OpenConnectConnection::setLastError(const QString &text) { m_lastError = text; }
int OpenConnectConnection::connectOpenVpn() { return 0; }
void OpenConnectConnection::disconnectOpenVpn() {}

} // namespace Travine
