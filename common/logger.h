#pragma once

#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <Qt>

namespace Travine {

// Process-wide hub for the connection code's diagnostics: every message goes to
// the debug output and to the subscribers of newLogMessage, in sequence order.
class Logger : public QObject
{
    Q_OBJECT
public:
    struct Message
    {
        qint64 timestamp = 0;
        int kind = 0;
        int category = 0;
        QString text;
        int sequence = 0;
        Qt::HANDLE threadId = nullptr;
    };

    static Logger &instance();

    void logMessage(const QString &text, const int &kind, const int &category);

signals:
    void newLogMessage(Travine::Logger::Message message);

private:
    Logger() = default;

    int sequence = -1;
    QReadWriteLock lock{QReadWriteLock::Recursive};
};

} // namespace Travine

Q_DECLARE_METATYPE(Travine::Logger::Message)
