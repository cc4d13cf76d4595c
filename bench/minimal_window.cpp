// Baseline for bench/startup.sh: an empty Qt Widgets window of the client's size that
// reports its first painted frame the same way travinevpn does.
#include <QApplication>
#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class MinimalWindow : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        if (reported)
            return;
        reported = true;
        QTimer::singleShot(0, [] {
            std::printf("first-frame %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stdout);
        });
    }

private:
    bool reported = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MinimalWindow window;
    window.setWindowTitle(QStringLiteral("MinimalWindow"));
    window.setFixedSize(850, 620);
    window.show();
    return app.exec();
}
