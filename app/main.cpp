/*
 * Starts the client. A second launch wakes the running one and exits. Otherwise the deployment
 * file is loaded, resources and fonts are registered, and the fixed-size main window is shown. The
 * application keeps running after its last window closes. Any message from a later launch shows
 * the window again.
 */
#include "app/mainwindow.h"
#include "app/singleapplication.h"
#include "common/deployment.h"
#include "common/status.h"
#include "resources/resources.h"

#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QTimer>

#include <cstdio>

namespace {

// Stops at the first font that cannot be added; the ones before it stay registered.
void loadResourceFonts()
{
    const QStringList fonts = {QStringLiteral(":/fonts/resources/fonts/Segoe-UI.ttf"),
                               QStringLiteral(":/fonts/resources/fonts/Segoe-UI-Bold.ttf"),
                               QStringLiteral(":/fonts/resources/fonts/Segoe-UI-Bold-Italic.ttf"),
                               QStringLiteral(":/fonts/resources/fonts/Segoe-UI-Italic.ttf")};
    for (const QString &font : fonts) {
        if (QFontDatabase::addApplicationFont(font) < 0) {
            qDebug() << "Error loading custom fonts. Using platform fonts";
            return;
        }
    }
}

// The font files registered as Segoe UI are Open Sans.
QFont applicationFont()
{
    // Requests for the Segoe family fall back to Open Sans when no font of that name is found.
    QFont::insertSubstitution(QStringLiteral("Segoe"), QStringLiteral("Open Sans"));
    QFont font(QStringLiteral("Segoe"));
    font.setItalic(false);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// With TRAVINE_REPORT_FIRST_FRAME set, prints "first-frame <ms since epoch>" once the
// window has painted for the first time (used by the start-up benchmark).
class FirstFrameReporter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // The filter removes itself at the first paint, so the time is printed only once.
            watched->removeEventFilter(this);
            // The print is deferred to the event loop, so the time is taken after that paint event
            // has been handled.
            QTimer::singleShot(0, [] {
                std::printf("first-frame %lld\n",
                            static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
                std::fflush(stdout);
            });
        }
        // Returning false lets the window still receive every event, including that first paint.
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    SingleApplication app(argc, argv, true);
    if (app.isRunning()) {
        // The running instance's messageReceived handler shows its window whatever the text is.
        app.sendMessage(QStringLiteral("Wake up!"), 5000);
        return 0;
    }

    QString deploymentError;
    if (!Travine::Deployment::load(Travine::Deployment::defaultPath(), &deploymentError)) {
        std::fprintf(stderr, "travinevpn: %s\n", deploymentError.toLocal8Bit().constData());
        // Exit code 2 marks a failed deployment load, unlike the 0 returned by a second launch.
        return 2;
    }

    // Closing the window leaves the application running.
    app.setQuitOnLastWindowClosed(false);
    // This lets Status values travel through queued connections, such as the window's connection
    // to statusChanged.
    qRegisterMetaType<Status>("Status");
    Travine::initResources();
    loadResourceFonts();
    QApplication::setFont(applicationFont());

    MainWindow window;
    QObject::connect(&app, &SingleApplication::messageReceived, &window, [&window] { window.show(); });
    app.setActivationWindow(&window, true);

    // The reporter lives for the whole of exec, so the filter stays valid while it is installed.
    FirstFrameReporter firstFrameReporter;
    if (qEnvironmentVariableIsSet("TRAVINE_REPORT_FIRST_FRAME"))
        window.installEventFilter(&firstFrameReporter);

    window.setFixedSize(850, 620);
    window.show();
    return app.exec();
}
