/*
 * Exercises the process-wide Logger hub from two threads at once. Subscribers connect with
 * Qt::DirectConnection, so they run inside logMessage on whichever thread is logging, and the
 * tests see emission order directly. Sequence numbers must rise with no gaps across threads. A
 * subscriber may call logMessage again from inside its slot while another thread is also logging.
 * Texts must reach subscribers equal to what was passed in.
 */
#include "common/logger.h"

#include <QtConcurrent>
#include <QtTest>

using Travine::Logger;

class TestLogger : public QObject
{
    Q_OBJECT
private slots:
    // Registered so that Logger::Message can travel inside QSignalSpy's QVariant lists, which
    // textsArriveUnchanged reads back.
    void initTestCase() { qRegisterMetaType<Logger::Message>(); }
    void sequenceHasNoGapsAcrossThreads();
    void directSubscriberMayLogAgain();
    void textsArriveUnchanged_data();
    void textsArriveUnchanged();
};

void TestLogger::sequenceHasNoGapsAcrossThreads()
{
    QVector<Logger::Message> received;
    QMutex guard; // the hub serialises emissions; the guard only orders memory for the check
    // The hub itself is the context object, and the direct connection runs the slot on whichever
    // thread calls logMessage, this one or the worker.
    auto connection = QObject::connect(&Logger::instance(), &Logger::newLogMessage, &Logger::instance(),
                                       [&](const Logger::Message &message) {
                                           QMutexLocker locker(&guard);
                                           received.append(message);
                                       },
                                       Qt::DirectConnection);
    // Two thousand messages per thread make it likely that the two threads interleave.
    const int perThread = 2000;
    auto produce = [&] {
        for (int i = 0; i < perThread; ++i)
            Logger::instance().logMessage(QStringLiteral("worker %1").arg(i), 1, 4);
    };
    // The worker logs while this thread logs the same number of messages, so emissions from both
    // threads mix.
    QFuture<void> worker = QtConcurrent::run(produce);
    for (int i = 0; i < perThread; ++i)
        Logger::instance().logMessage(QStringLiteral("gui %1").arg(i), 1, 4);
    worker.waitForFinished();
    // Disconnecting before the checks keeps messages from later tests out of received.
    QObject::disconnect(connection);

    QCOMPARE(received.size(), 2 * perThread);
    QSet<Qt::HANDLE> threads;
    // Each message is compared with the one before it: its sequence must be exactly one higher and
    // its timestamp no earlier.
    for (int i = 1; i < received.size(); ++i) {
        QCOMPARE(received[i].sequence, received[i - 1].sequence + 1);
        QVERIFY(received[i].timestamp >= received[i - 1].timestamp);
        threads.insert(received[i].threadId);
    }
    // Two distinct thread ids show that the messages really came from both threads.
    QCOMPARE(threads.size(), 2);
    // The kind and category arguments, 1 and 4, are carried into the message unchanged.
    QCOMPARE(received.first().kind, 1);
    QCOMPARE(received.first().category, 4);
}

void TestLogger::directSubscriberMayLogAgain()
{
    QStringList texts;
    auto connection = QObject::connect(&Logger::instance(), &Logger::newLogMessage, &Logger::instance(),
                                       [&](const Logger::Message &message) {
                                           texts.append(message.text);
                                           // Only the outer message triggers a nested call, so the
                                           // nesting is one level deep and cannot recurse.
                                           if (message.text == QLatin1String("outer"))
                                               Logger::instance().logMessage(QStringLiteral("inner"), 1, 4);
                                       },
                                       Qt::DirectConnection);
    // A second thread logging at the same time must wait, not deadlock.
    QFuture<void> other = QtConcurrent::run([] { Logger::instance().logMessage(QStringLiteral("other"), 1, 4); });
    // This call runs the slot, which logs inner while outer is still being emitted.
    Logger::instance().logMessage(QStringLiteral("outer"), 1, 4);
    other.waitForFinished();
    QObject::disconnect(connection);
    QVERIFY(texts.contains(QStringLiteral("other")));
    const int outer = texts.indexOf(QStringLiteral("outer"));
    QVERIFY(outer >= 0);
    // Inner must come straight after outer, so the nested message is delivered before any message
    // from the other thread can come between them.
    QCOMPARE(texts.value(outer + 1), QStringLiteral("inner"));
}

void TestLogger::textsArriveUnchanged_data()
{
    QTest::addColumn<QString>("text");
    // A null string, a trailing newline and plain text must each arrive without trimming or
    // replacement.
    QTest::newRow("empty") << QString();
    QTest::newRow("newline at end") << QStringLiteral("line\n");
    QTest::newRow("plain") << QStringLiteral("Connected");
}

void TestLogger::textsArriveUnchanged()
{
    QFETCH(QString, text);
    // QSignalSpy connects directly and the emission happens on this thread, so the count is final
    // as soon as logMessage returns.
    QSignalSpy spy(&Logger::instance(), &Logger::newLogMessage);
    Logger::instance().logMessage(text, 1, 4);
    QCOMPARE(spy.count(), 1);
    const auto message = spy.first().first().value<Logger::Message>();
    QCOMPARE(message.text, text);
}

QTEST_GUILESS_MAIN(TestLogger)
#include "test_logger.moc"
