#include "common/platform.h"

#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>

namespace Travine::Platform {

QString openVpnProgramName()
{
    return QStringLiteral("openvpn");
}

QString routingScriptName()
{
    return QStringLiteral("vpnc-script");
}

bool sendByte(qintptr socket, char byte, int *errorNumber)
{
    if (::send(static_cast<int>(socket), &byte, 1, MSG_NOSIGNAL) == 1)
        return true;
    if (errorNumber)
        *errorNumber = errno;
    return false;
}

bool makeSocketBlocking(qintptr socket)
{
    const int flags = ::fcntl(static_cast<int>(socket), F_GETFL);
    return flags != -1 && ::fcntl(static_cast<int>(socket), F_SETFL, flags & ~O_NONBLOCK) != -1;
}

void sleepMilliseconds(int milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

bool restrictToOwner(const QString &path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace Travine::Platform
