// Cost of the server list in the real main window (offscreen, temporary settings home):
// rebuildServerTree() and one search keystroke on generated lists, each followed by the
// layout and painting it causes. Debug output is switched off so the terminal's speed is
// not measured. BM_TreeMemory runs first, in a fresh process heap: rss_MiB is the resident
// memory with the 10,000-server tree shown, tree_MiB what building it added.

#include "app/mainwindow.h"

#include "account/config.h"
#include "catalogue/flagtable.h"
#include "tests/support/testhome.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSettings>
#include <QStackedWidget>

#include <memory>

namespace {

// About 150 countries with flags, a third of the servers locked, all four tags, a few type 2 entries.
QByteArray generatedList(int servers)
{
    QList<int> codes;
    for (int code = 1; code < 1000 && codes.size() < 150; ++code) {
        if (!Travine::flagResourceName(code).isEmpty())
            codes.append(code);
    }
    QRandomGenerator random(servers);
    QJsonArray list;
    for (int i = 0; i < servers; ++i) {
        const int code = codes.at(random.bounded(codes.size()));
        QString country = Travine::flagResourceName(code).mid(5).replace(QLatin1Char('_'), QLatin1Char(' '));
        country[0] = country[0].toUpper();
        const int pick = random.bounded(100);
        list.append(QJsonObject{
            {"ip_id", i + 1},
            {"countryName", country},
            {"countryCode", QString::number(code)},
            {"server_city", QStringLiteral("City %1").arg(i)},
            {"ipName", QStringLiteral("%1 %2").arg(country).arg(i)},
            {"ip", i % 3 == 0 ? QStringLiteral("8.8.8.8")
                              : QStringLiteral("10.%1.%2.1").arg(i / 256 % 256).arg(i % 256)},
            {"bundleName", "Free Bundle"},
            {"type", i % 97 == 5 ? 2 : 1},
            {"config", QString::fromLatin1(QByteArray("client\nremote remoteIP remotePort\n").toBase64())},
            {"is_free", pick < 10 ? 1 : 0},
            {"is_fast_server", pick >= 10 && pick < 30 ? 1 : 0},
            {"is_gaming", pick >= 30 && pick < 45 ? 1 : 0},
            {"is_online_stream", pick >= 45 && pick < 60 ? 1 : 0}});
    }
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
}

void storeList(int servers)
{
    QSettings store(Travine::Config::organizationName, Travine::Config::applicationName);
    store.setValue(QStringLiteral("IPBundle"), generatedList(servers));
}

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// A window on its server page, shown, as the user has it.
std::unique_ptr<MainWindow> serverWindow()
{
    auto window = std::make_unique<MainWindow>();
    window->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->setCurrentIndex(2);
    window->show();
    QApplication::processEvents();
    return window;
}

void BM_TreeMemory(benchmark::State &state)
{
    Travine::Testing::TestHome home;
    Travine::Testing::writeDeployment(home.path(), QStringLiteral("http://127.0.0.1:9"));
    storeList(int(state.range(0)));
    const std::unique_ptr<MainWindow> window = serverWindow();
    const double before = residentMiB();
    for (auto _ : state) {
        window->rebuildServerTree();
        QApplication::processEvents();
    }
    state.counters["rss_MiB"] = residentMiB();
    state.counters["tree_MiB"] = residentMiB() - before;
}

void BM_RebuildServerTree(benchmark::State &state)
{
    Travine::Testing::TestHome home;
    Travine::Testing::writeDeployment(home.path(), QStringLiteral("http://127.0.0.1:9"));
    storeList(int(state.range(0)));
    std::unique_ptr<MainWindow> window;
    for (auto _ : state) {
        state.PauseTiming();
        window.reset();
        window = serverWindow();
        state.ResumeTiming();
        window->rebuildServerTree();
        QApplication::processEvents(); // lay out and paint the new tree
    }
}

void BM_SearchKeystroke(benchmark::State &state)
{
    Travine::Testing::TestHome home;
    Travine::Testing::writeDeployment(home.path(), QStringLiteral("http://127.0.0.1:9"));
    storeList(int(state.range(0)));
    const std::unique_ptr<MainWindow> window = serverWindow();
    window->rebuildServerTree();
    auto *search = window->findChild<QLineEdit *>(QStringLiteral("editSearch"));
    search->setText(QStringLiteral("g"));
    QApplication::processEvents();
    bool longer = true;
    for (auto _ : state) {
        // Typing the second letter, then taking it back: one keystroke each time.
        search->setText(longer ? QStringLiteral("ge") : QStringLiteral("g"));
        QApplication::processEvents();
        longer = !longer;
    }
}

} // namespace

BENCHMARK(BM_TreeMemory)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildServerTree)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
