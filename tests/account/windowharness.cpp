/*
 * Runs the real MainWindow inside a TestHome. The constructor writes a deployment that points at
 * the given API URL and only then builds the window. The accessors read back the current stack
 * pages, the open message boxes and two QSettings stores. The destructor and restart destroy the
 * window before anything else happens, and sampleServers supplies a fixed two-server list.
 */
#include "tests/account/windowharness.h"

#include "account/config.h"

#include <QJsonObject>
#include <QMessageBox>
#include <QSettings>
#include <QStackedWidget>
#include <QTextDocumentFragment>

namespace Travine::Testing {

WindowHarness::WindowHarness(const QString &apiBaseUrl)
{
    // The deployment is written before the window exists, so the window picks up this API URL when
    // it is built.
    writeDeployment(home.path(), apiBaseUrl, QStringLiteral("https://portal.example.test"),
                    QStringLiteral("https://privacy.example.test"), QStringLiteral("Tr4v1"));
    mainWindow = std::make_unique<MainWindow>();
}

WindowHarness::~WindowHarness()
{
    // Runs before any member is destroyed, so the window is gone before the home it lives in.
    mainWindow.reset();
}

MainWindow *WindowHarness::restart()
{
    // The old window is destroyed before the new one is built, so only one window uses the home at
    // a time.
    mainWindow.reset();
    mainWindow = std::make_unique<MainWindow>();
    return mainWindow.get();
}

int WindowHarness::leftPage() const
{
    return widget<QStackedWidget>("stackedWidget")->currentIndex();
}

int WindowHarness::rightPage() const
{
    return widget<QStackedWidget>("stackedWidget_2")->currentIndex();
}

QStringList WindowHarness::notices() const
{
    QStringList texts;
    // Only boxes parented to the main window are found. Their HTML is reduced to plain, trimmed
    // text so tests can compare it directly.
    for (const QMessageBox *box : mainWindow->findChildren<QMessageBox *>())
        texts.append(QTextDocumentFragment::fromHtml(box->text()).toPlainText().trimmed());
    return texts;
}

void WindowHarness::closeNotices()
{
    qDeleteAll(mainWindow->findChildren<QMessageBox *>());
}

QVariant WindowHarness::mainStore(const QString &key) const
{
    // A new QSettings object is built on each call, so it reads the values stored at that moment.
    return QSettings(Config::organizationName, Config::applicationName).value(key);
}

QStringList WindowHarness::mainStoreKeys() const
{
    QStringList keys = QSettings(Config::organizationName, Config::applicationName).allKeys();
    // Sorted, so the list compares the same whatever order QSettings returns.
    keys.sort();
    return keys;
}

QVariant WindowHarness::connectedStore(const QString &key) const
{
    return QSettings(QStringLiteral("connectedIPBundil"), Config::applicationName).value(key);
}

QJsonArray sampleServers()
{
    // Builds one entry with the fields of a login answer's server. Type, config and the feature
    // flags are the same for every entry.
    auto server = [](int id, const char *country, const char *code, const char *city, const char *name,
                     const char *ip) {
        return QJsonObject{{"ip_id", id},         {"countryName", country},
                           {"countryCode", code}, {"server_city", city},
                           {"ipName", name},      {"ip", ip},
                           {"type", 1},           {"config", "Y2xpZW50CmRldiB0dW4K"},
                           {"is_free", 1},        {"is_fast_server", 0},
                           {"is_gaming", 0},      {"is_online_stream", 0}};
    };
    return QJsonArray{server(11, "Germany", "276", "Frankfurt", "Frankfurt 1", "10.81.0.1"),
                      server(12, "Japan", "392", "Tokyo", "Tokyo 1", "10.81.0.2")};
}

} // namespace Travine::Testing
