#pragma once

#include <QMetaType>

// Connection state; registered as the meta type "Status" so it crosses threads.
enum Status { Disconnected = 0, Connecting = 1, Connected = 2, Disconnecting = 3 };

Q_DECLARE_METATYPE(Status)
