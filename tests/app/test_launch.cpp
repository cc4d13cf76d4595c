// Starts the real travinevpn program under an X server and watches its window from outside.
#include "tests/app/x11windows.h"
#include "tests/support/testhome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <signal.h>

using Travine::Testing::X11Windows;

namespace {

// Exact title that viewableWindows matches; every window count in these tests looks for windows
// with this title only.
const QString windowTitle = QStringLiteral("TravineVPN");
// Milliseconds. One limit for a process to start, a process to finish and a window to appear or
// vanish.
const int launchTimeout = 30000;

} // namespace

// Runs the built travinevpn binary as child processes. Each test gets a fresh home with its own
// runtime directory and deployment file, and cleanup kills whatever the test left running.
class LaunchTest : public QObject
{
    Q_OBJECT

private slots:
    // Fails the whole run at once when there is no X display or no travinevpn binary in the test
    // executable's directory.
    void initTestCase();
    void init();
    void cleanup();

    void secondStartWakesFirstWindow_data();
    void secondStartWakesFirstWindow();
    void unansweredWakeUpEndsAfterTimeoutWithCode0();
    void lockOfKilledInstanceDoesNotBlockNextStart();
    void brokenDeploymentStopsWithCode2_data();
    void brokenDeploymentStopsWithCode2();

private:
    QProcess *launch(const QString &deploymentPath);
    QProcess *launch() { return launch(deploymentFile); }
    quint64 waitForOneWindow();

    // Opened once per run in initTestCase. The members below it are rebuilt for each test in init.
    std::unique_ptr<X11Windows> x11;
    std::unique_ptr<Travine::Testing::TestHome> home;
    QString runtimeDir;
    QString deploymentFile;
    // Every QProcess made by launch, owned here. Cleanup deletes all of them, including ones the
    // test already saw finish.
    QList<QProcess *> processes;
};

void LaunchTest::initTestCase()
{
    x11 = std::make_unique<X11Windows>();
    QVERIFY2(x11->isOpen(), "no X server: run this test through with-xvfb.sh");
    QVERIFY2(QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/travinevpn")),
             "travinevpn is not built beside the tests");
}

void LaunchTest::init()
{
    home = std::make_unique<Travine::Testing::TestHome>();
    runtimeDir = QDir(home->path()).filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtimeDir));
    // Owner-only access (mode 0700), as the XDG base directory specification requires for
    // XDG_RUNTIME_DIR.
    QVERIFY(QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // A local plain-http address. The good starts rely on it being accepted; the broken-deployment
    // rows show plain http is refused for a remote host.
    deploymentFile = Travine::Testing::writeDeployment(
        home->path(), QStringLiteral("http://127.0.0.1:9/travinevpn_api/public/app-api-v1"));
    // A window left over from an earlier test would spoil the window counts that waitForOneWindow
    // takes.
    QVERIFY(x11->viewableWindows(windowTitle).isEmpty());
}

void LaunchTest::cleanup()
{
    // Each still-running child is killed and given up to 10 s to exit before it is deleted.
    for (QProcess *process : qAsConst(processes)) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(10000);
        }
        delete process;
    }
    processes.clear();
    // Waits until the windows are gone, so the next init finds none. The home is dropped only
    // after that, once no child can still be using it.
    QTRY_VERIFY_WITH_TIMEOUT(x11->viewableWindows(windowTitle).isEmpty(), 10000);
    home.reset();
}

// Points the child at this test's runtime directory and the given deployment file. A failed start
// only logs a warning and still returns the process, so the caller's own wait or window check is
// what fails.
QProcess *LaunchTest::launch(const QString &deploymentPath)
{
    auto *process = new QProcess;
    processes.append(process);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    environment.insert(QStringLiteral("TRAVINE_DEPLOYMENT"), deploymentPath);
    process->setProcessEnvironment(environment);
    process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/travinevpn"), QStringList());
    if (!process->waitForStarted(launchTimeout))
        qWarning("travinevpn did not start: %s", qPrintable(process->errorString()));
    return process;
}

// Polls every 20 ms until at least one matching window is viewable or launchTimeout passes. It
// returns the window id only when exactly one is seen, and 0 otherwise. For example, if two
// windows show up on the same poll it returns 0 at once, without polling again.
quint64 LaunchTest::waitForOneWindow()
{
    QList<quint64> windows;
    QElapsedTimer clock;
    clock.start();
    while (windows.isEmpty() && !clock.hasExpired(launchTimeout)) {
        QTest::qWait(20);
        windows = x11->viewableWindows(windowTitle);
    }
    return windows.size() == 1 ? windows.first() : 0;
}

void LaunchTest::secondStartWakesFirstWindow_data()
{
    // true: the first window is closed to the tray before the second start; false: it stays open.
    QTest::addColumn<bool>("closeFirst");
    QTest::newRow("window closed to the tray") << true;
    QTest::newRow("window open") << false;
}

void LaunchTest::secondStartWakesFirstWindow()
{
    QFETCH(bool, closeFirst);
    QProcess *first = launch();
    const quint64 window = waitForOneWindow();
    QVERIFY2(window, "the first instance shows no window");

    // Size, minimum and maximum are all 850x620, so the window is fixed and cannot be resized.
    QCOMPARE(x11->size(window), QSize(850, 620));
    QCOMPARE(x11->minimumSize(window), QSize(850, 620));
    QCOMPARE(x11->maximumSize(window), QSize(850, 620));
    // The first window does not take focus on its own, so the focus check after the second start
    // shows that the wake-up gave it focus.
    QVERIFY(x11->focusedWindow() != window);

    if (closeFirst) {
        // Closing hides the window, but the process keeps running.
        x11->requestClose(window);
        QTRY_VERIFY_WITH_TIMEOUT(x11->viewableWindows(windowTitle).isEmpty(), launchTimeout);
        QCOMPARE(first->state(), QProcess::Running);
    }

    QElapsedTimer clock;
    clock.start();
    QProcess *second = launch();
    // The second start must end on its own, within 5 s and with exit code 0, instead of opening a
    // window.
    QVERIFY(second->waitForFinished(launchTimeout));
    QVERIFY2(clock.elapsed() < 5000,
             qPrintable(QStringLiteral("second start took %1 ms").arg(clock.elapsed())));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);

    // The first instance's window comes back and takes the focus; the second start made none.
    const quint64 woken = waitForOneWindow();
    QVERIFY2(woken, "no single window after the second start");
    // The woken window must belong to the first process. Only with the window still open must it
    // be the same X window; after closing to the tray the id is compared only through its process.
    QCOMPARE(x11->processId(woken), first->processId());
    if (!closeFirst)
        QCOMPARE(woken, window);
    QTRY_COMPARE_WITH_TIMEOUT(x11->focusedWindow(), woken, launchTimeout);
    QCOMPARE(x11->size(woken), QSize(850, 620));
    QCOMPARE(first->state(), QProcess::Running);
}

void LaunchTest::unansweredWakeUpEndsAfterTimeoutWithCode0()
{
    QProcess *first = launch();
    QVERIFY(waitForOneWindow());
    // Frozen, the first instance still holds its lock but answers nothing.
    QCOMPARE(::kill(pid_t(first->processId()), SIGSTOP), 0);

    QElapsedTimer clock;
    clock.start();
    QProcess *second = launch();
    const bool finished = second->waitForFinished(launchTimeout);
    // Measured before SIGCONT. Resuming the first process comes before any QVERIFY below, so a
    // failed check cannot leave it stopped.
    const qint64 took = clock.elapsed();
    ::kill(pid_t(first->processId()), SIGCONT);
    QVERIFY(finished);
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    // The second start waits at least 5 s for an answer, then gives up with code 0 rather than an
    // error.
    QVERIFY2(took >= 5000, qPrintable(QStringLiteral("gave up after %1 ms").arg(took)));
    // Only the frozen instance's window exists; the second start opened none of its own.
    QCOMPARE(x11->viewableWindows(windowTitle).size(), 1);
}

void LaunchTest::lockOfKilledInstanceDoesNotBlockNextStart()
{
    QProcess *crashed = launch();
    QVERIFY(waitForOneWindow());
    // QProcess::kill sends SIGKILL on Unix, so the program gets no chance to remove its lock or
    // socket.
    crashed->kill();
    QVERIFY(crashed->waitForFinished(launchTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(x11->viewableWindows(windowTitle).isEmpty(), launchTimeout);
    // QDir::System is needed to list the socket entry. filter matches by substring, so each check
    // expects exactly one name containing the suffix.
    const QStringList leftOver = QDir(runtimeDir).entryList(QDir::Files | QDir::System);
    QVERIFY2(leftOver.filter(QStringLiteral(".lock")).size() == 1,
             qPrintable(leftOver.join(QLatin1Char(' '))));
    QVERIFY2(leftOver.filter(QStringLiteral(".socket")).size() == 1,
             qPrintable(leftOver.join(QLatin1Char(' '))));

    // Despite the stale lock and socket, the next start must come up normally and show its window.
    QProcess *next = launch();
    const quint64 window = waitForOneWindow();
    QVERIFY2(window, "the start after a crash shows no window");
    QCOMPARE(next->state(), QProcess::Running);

    // The new instance also took over the channel: a further start wakes it and ends.
    x11->requestClose(window);
    QTRY_VERIFY_WITH_TIMEOUT(x11->viewableWindows(windowTitle).isEmpty(), launchTimeout);
    QProcess *wake = launch();
    QVERIFY(wake->waitForFinished(launchTimeout));
    QCOMPARE(wake->exitCode(), 0);
    const quint64 woken = waitForOneWindow();
    QVERIFY2(woken, "no single window after the wake-up");
    QCOMPARE(x11->processId(woken), next->processId());
}

void LaunchTest::brokenDeploymentStopsWithCode2_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("reason");
    // A null QString means no file is written at all. An empty literal would instead create an
    // empty file.
    QTest::newRow("missing file") << QString() << QStringLiteral("file is missing or unreadable");
    QTest::newRow("no credential key")
        << QStringLiteral(
               "[deployment]\napi_base_url=https://api.example.test\nportal_url=https://p.example.test\n"
               "privacy_url=https://p.example.test/privacy.pdf\n")
        << QStringLiteral("credential_key is missing");
    QTest::newRow("plain http to a remote host")
        << QStringLiteral(
               "[deployment]\napi_base_url=http://api.example.test\nportal_url=https://p.example.test\n"
               "privacy_url=https://p.example.test/privacy.pdf\ncredential_key=Tr4v1\n")
        << QStringLiteral("api_base_url must use https");
}

void LaunchTest::brokenDeploymentStopsWithCode2()
{
    QFETCH(QString, content);
    QFETCH(QString, reason);
    const QString path = QDir(home->path()).filePath(QStringLiteral("broken.ini"));
    // isNull, not isEmpty, separates the missing-file row from file contents.
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
    }

    QProcess *process = launch(path);
    QVERIFY(process->waitForFinished(launchTimeout));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 2);
    const QString errorText = QString::fromLocal8Bit(process->readAllStandardError());
    // Standard error must name both the deployment path and the reason.
    QVERIFY2(errorText.contains(path) && errorText.contains(reason), qPrintable(errorText));
    QVERIFY(x11->viewableWindows(windowTitle).isEmpty());

    // It left no lock behind: a good start right after it opens the window.
    launch();
    QVERIFY(waitForOneWindow());
}

QTEST_GUILESS_MAIN(LaunchTest)
#include "test_launch.moc"
