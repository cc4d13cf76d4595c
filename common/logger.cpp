/*
 * Stamps each message with its time, thread and a sequence number under the write lock, then
 * prints and emits it while still holding the lock.
 */
#include "common/logger.h"

#include <QDateTime>
#include <QDebug>
#include <QThread>

namespace Travine {

Logger &Logger::instance()
{
    static Logger hub;
    return hub;
}

void Logger::logMessage(const QString &text, const int &kind, const int &category)
{
    // The lock is recursive, so a directly connected subscriber that logs again from the same
    // thread can take it again.
    QWriteLocker locker(&lock);
    Message message;
    message.timestamp = QDateTime::currentMSecsSinceEpoch();
    message.kind = kind;
    message.category = category;
    message.text = text;
    // sequence starts at -1, so the first message is number 0.
    message.sequence = ++sequence;
    message.threadId = QThread::currentThreadId();
    qDebug() << message.text;
    emit newLogMessage(message);
}

} // namespace Travine
