/*
 * POSIX implementations of the platform calls. The peer-ownership check works from the kernel's
 * /proc tables. It finds the peer socket's row in /proc/net/tcp or tcp6 by printing both endpoints
 * the way the kernel does, takes that row's inode, and searches the given process's descriptors
 * for a link to that socket inode. An IPv4 connection is also looked up in tcp6 with both ends
 * mapped to IPv6, because an IPv6 socket carrying IPv4 traffic is listed there.
 */
#include "common/platform.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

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
    // libopenconnect's command channel is a pipe here, not a socket.
    ssize_t sent = ::send(static_cast<int>(socket), &byte, 1, MSG_NOSIGNAL);
    // MSG_NOSIGNAL turns a broken connection into an EPIPE error instead of a SIGPIPE signal,
    // which would end the process.
    if (sent == -1 && errno == ENOTSOCK)
        sent = ::write(static_cast<int>(socket), &byte, 1);
    if (sent == 1)
        return true;
    // errno still holds the error of the failed send or write, since nothing in between changes
    // it.
    if (errorNumber)
        *errorNumber = errno;
    return false;
}

bool makeSocketBlocking(qintptr socket)
{
    const int flags = ::fcntl(static_cast<int>(socket), F_GETFL);
    // Reading the flags first keeps every other flag as it was.
    return flags != -1 && ::fcntl(static_cast<int>(socket), F_SETFL, flags & ~O_NONBLOCK) != -1;
}

void sleepMilliseconds(int milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

namespace {

// An address and port as the kernel prints them in /proc/net/tcp and tcp6:
// the address words in host byte order as hex, then ":" and the port as hex.
QString procNetEndpoint(const sockaddr_storage &address)
{
    auto words = [](const void *bytes, int count) {
        QString text;
        for (int i = 0; i < count; ++i) {
            quint32 word;
            std::memcpy(&word, static_cast<const char *>(bytes) + 4 * i, 4);
            text += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0')).toUpper();
        }
        return text;
    };
    if (address.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
        // The port is converted to host order first and padded to four hex digits.
        return words(&v4.sin_addr, 1) + QStringLiteral(":%1").arg(ntohs(v4.sin_port), 4, 16, QLatin1Char('0')).toUpper();
    }
    const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
    return words(&v6.sin6_addr, 4) + QStringLiteral(":%1").arg(ntohs(v6.sin6_port), 4, 16, QLatin1Char('0')).toUpper();
}

// The same IPv4 endpoint as an IPv6 socket sees it (::ffff:a.b.c.d).
sockaddr_storage mappedToIpv6(const sockaddr_storage &address)
{
    sockaddr_storage mapped{};
    const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
    auto &v6 = reinterpret_cast<sockaddr_in6 &>(mapped);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = v4.sin_port;
    // The zeroed start of mapped plus these two bytes form the ::ffff: prefix, and the IPv4 bytes
    // fill the last four.
    v6.sin6_addr.s6_addr[10] = 0xff;
    v6.sin6_addr.s6_addr[11] = 0xff;
    std::memcpy(&v6.sin6_addr.s6_addr[12], &v4.sin_addr, 4);
    return mapped;
}

// Inode of the socket whose local end is `local` and remote end `remote`, or empty.
QString socketInode(const QString &table, const QString &local, const QString &remote)
{
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    file.readLine(); // column titles
    while (!file.atEnd()) {
        // Fields are split on runs of spaces: index 1 is the local endpoint, 2 the remote one and
        // 9 the inode.
        const QStringList fields = QString::fromLatin1(file.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() > 9 && fields.at(1) == local && fields.at(2) == remote)
            return fields.at(9);
    }
    return {};
}

} // namespace

bool isSocketPeerOwnedBy(qintptr socket, qint64 pid)
{
    // A pid of zero or below is answered false before any lookup.
    if (pid <= 0)
        return false;
    sockaddr_storage local{}, peer{};
    socklen_t length = sizeof(local);
    if (::getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr *>(&local), &length) != 0)
        return false;
    length = sizeof(peer);
    if (::getpeername(static_cast<int>(socket), reinterpret_cast<sockaddr *>(&peer), &length) != 0)
        return false;

    // The peer's row lists the peer as its local end and us as its remote end.
    QString inode;
    if (peer.ss_family == AF_INET) {
        inode = socketInode(QStringLiteral("/proc/net/tcp"), procNetEndpoint(peer), procNetEndpoint(local));
        if (inode.isEmpty())
            inode = socketInode(QStringLiteral("/proc/net/tcp6"), procNetEndpoint(mappedToIpv6(peer)),
                                procNetEndpoint(mappedToIpv6(local)));
    } else if (peer.ss_family == AF_INET6) {
        inode = socketInode(QStringLiteral("/proc/net/tcp6"), procNetEndpoint(peer), procNetEndpoint(local));
    }
    // A missing row or an inode of 0 leaves no socket to search for.
    if (inode.isEmpty() || inode == QLatin1String("0"))
        return false;

    const QByteArray wanted = QStringLiteral("socket:[%1]").arg(inode).toLatin1();
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    // Descriptor links to sockets point at no file, so QDir::System is needed to list them.
    const QStringList entries = descriptors.entryList(QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        char target[64];
        // readlink adds no terminating zero, so the length is compared before the bytes. A target
        // longer than the buffer comes back cut to 64 bytes and cannot match.
        const ssize_t size = ::readlink(QFile::encodeName(descriptors.filePath(entry)).constData(), target,
                                        sizeof(target));
        if (size == wanted.size() && std::memcmp(target, wanted.constData(), size) == 0)
            return true;
    }
    return false;
}

void requestQuickAck(qintptr socket)
{
    const int on = 1;
    ::setsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof(on));
}

bool restrictToOwner(const QString &path)
{
    // Replaces every permission bit, leaving mode 0600.
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace Travine::Platform
