/*
 * Windows implementations of the platform calls, built on Winsock and the IP Helper API. The
 * peer-ownership check covers IPv4 only. It reads the system's IPv4 TCP table with owning process
 * ids and finds the row whose local end is our peer and whose remote end is us.
 */
#include "common/platform.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <vector>

namespace Travine::Platform {

QString openVpnProgramName()
{
    return QStringLiteral("openvpn.exe");
}

QString routingScriptName()
{
    return QStringLiteral("vpnc-script.js");
}

bool sendByte(qintptr socket, char byte, int *errorNumber)
{
    if (::send(static_cast<SOCKET>(socket), &byte, 1, 0) == 1)
        return true;
    // WSAGetLastError supplies the error, because Winsock calls do not set errno.
    if (errorNumber)
        *errorNumber = WSAGetLastError();
    return false;
}

bool makeSocketBlocking(qintptr socket)
{
    u_long nonBlocking = 0;
    // FIONBIO with a value of 0 switches non-blocking mode off.
    return ioctlsocket(static_cast<SOCKET>(socket), FIONBIO, &nonBlocking) == 0;
}

void sleepMilliseconds(int milliseconds)
{
    Sleep(static_cast<DWORD>(milliseconds));
}

bool isSocketPeerOwnedBy(qintptr socket, qint64 pid)
{
    sockaddr_in local{}, peer{};
    int length = sizeof(local);
    if (getsockname(static_cast<SOCKET>(socket), reinterpret_cast<sockaddr *>(&local), &length) != 0)
        return false;
    length = sizeof(peer);
    if (getpeername(static_cast<SOCKET>(socket), reinterpret_cast<sockaddr *>(&peer), &length) != 0)
        return false;
    ULONG size = 0;
    // The first call only reports the buffer size needed. If the table grows before the second
    // call, that call fails and the answer is false.
    GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    std::vector<char> buffer(size);
    auto *table = reinterpret_cast<MIB_TCPTABLE_OWNER_PID *>(buffer.data());
    if (GetExtendedTcpTable(table, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0) != NO_ERROR)
        return false;
    // The peer's row has our address as its remote end.
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID &row = table->table[i];
        // Addresses and ports are compared as both structures hold them, in network byte order.
        if (row.dwLocalAddr == peer.sin_addr.s_addr && row.dwLocalPort == peer.sin_port
            && row.dwRemoteAddr == local.sin_addr.s_addr && row.dwRemotePort == local.sin_port)
            return row.dwOwningPid == static_cast<DWORD>(pid);
    }
    return false;
}

void requestQuickAck(qintptr)
{
    // Windows has no per-socket quick-ACK switch.
}

bool restrictToOwner(const QString &)
{
    // Per-user settings live in the user's registry hive, which only the user can read.
    return true;
}

} // namespace Travine::Platform
