#pragma once

#include <QByteArray>
#include <QString>

namespace Travine {

// The gateway an OpenConnect attempt goes to, with the pinned digest of its public key.
class OpenConnectServer
{
public:
    explicit OpenConnectServer(const QString &gateway);

    QString gateway() const { return gatewayAddress; }
    // A different gateway drops the pin; the same gateway keeps it.
    void setGateway(const QString &text);

    QString groupName() const { return group; }

    QString protocol() const { return protocolName; }
    void setProtocol(const QString &text);
    // Latin-1 bytes of the protocol, valid until the next setProtocol().
    const char *protocolLatin1() const { return protocolBytes.constData(); }

    int pinnedKey(QByteArray &digest) const;
    void setPinnedKey(int algorithm, const QByteArray &digest);

private:
    QString gatewayAddress;
    QString group;
    QString protocolName;
    QByteArray protocolBytes;
    QByteArray pinnedDigest;
    int pinnedAlgorithm = 0;
};

} // namespace Travine
