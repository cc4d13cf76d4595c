#pragma once

#include "app/mainwindow.h"
#include "tests/support/testhome.h"

#include <QJsonArray>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace Travine::Testing {

// The real main window in a fresh settings home, with the Service API at apiBaseUrl.
class WindowHarness
{
public:
    explicit WindowHarness(const QString &apiBaseUrl);
    ~WindowHarness();

    MainWindow *window() const { return mainWindow.get(); }
    // Destroys the window and builds a new one in the same home, as a restart would.
    MainWindow *restart();

    template <class T> T *widget(const char *name) const
    {
        T *found = mainWindow->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }
    int leftPage() const;
    int rightPage() const;

    // Plain texts of the notices open now; closeNotices() removes them.
    QStringList notices() const;
    void closeNotices();

    QVariant mainStore(const QString &key) const;
    QStringList mainStoreKeys() const;
    QVariant connectedStore(const QString &key) const;

    TestHome home;

private:
    std::unique_ptr<MainWindow> mainWindow;
};

// A short server list in the form of the login answer's "ip_bundle".
QJsonArray sampleServers();

} // namespace Travine::Testing
