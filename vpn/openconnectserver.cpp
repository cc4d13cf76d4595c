/*
 * Keeps one gateway's address, protocol, and the public-key digest pinned by the certificate
 * check, dropping the pin whenever the gateway address changes.
 */
#include "vpn/openconnectserver.h"

namespace Travine {

OpenConnectServer::OpenConnectServer(const QString &gateway) : gatewayAddress(gateway) {}

void OpenConnectServer::setGateway(const QString &text)
{
    if (text != gatewayAddress) {
        pinnedAlgorithm = 0;
        pinnedDigest.clear();
    }
    gatewayAddress = text;
}

void OpenConnectServer::setProtocol(const QString &text)
{
    protocolName = text;
    // The Latin-1 copy is kept as a member, so protocolLatin1() stays valid until the next call.
    protocolBytes = text.toLatin1();
}

int OpenConnectServer::pinnedKey(QByteArray &digest) const
{
    // Returns algorithm 0 and an empty digest while nothing is pinned.
    digest = pinnedDigest;
    return pinnedAlgorithm;
}

void OpenConnectServer::setPinnedKey(int algorithm, const QByteArray &digest)
{
    pinnedAlgorithm = algorithm;
    pinnedDigest = digest;
}

} // namespace Travine
