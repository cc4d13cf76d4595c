/*
 * Runs the flag-building tool as a separate process in a fresh temporary folder. The input folder
 * holds symbolic links to every source flag except the one a row leaves out. Each tag name is
 * mapped to fr.png through a name=picture argument. A row expects an exit code and, on failure, a
 * name in stderr. Successful runs also check the written qrc's entry count, alias and prefix, and
 * the scaled size of one output image.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The build step that makes the flag images: it fails the build when a code of the table has no image.
class TestFlagTool : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void run_data();
    void run();

private:
    // Replaced in init before each row, so each run starts in an empty folder and the previous
    // folder is removed along with its old object.
    std::unique_ptr<QTemporaryDir> work;
};

namespace {

const QString debianFlags = QStringLiteral(TRAVINE_FLAG_PNG_DIR);

QStringList tagPictures(const QString &picture, const QStringList &names)
{
    QStringList arguments;
    for (const QString &name : names)
        arguments << QStringLiteral("resources/flags/%1.png=%2").arg(name, picture);
    return arguments;
}

} // namespace

void TestFlagTool::init()
{
    work = std::make_unique<QTemporaryDir>();
    QVERIFY(work->isValid());
}

void TestFlagTool::run_data()
{
    QTest::addColumn<QString>("missingFlag");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QStringList allTags{"icon_free", "icon_high_speed", "icon_gaming", "icon_streaming"};
    QTest::newRow("complete") << "" << allTags << 0 << "";
    QTest::newRow("no Martinique flag") << "mq.png" << allTags << 1 << "flag_martinique";
    // Leaving out yt.png still exits with 0, while leaving out mq.png or de.png fails and names
    // the missing entry.
    QTest::newRow("no Mayotte flag is fine") << "yt.png" << allTags << 0 << "";
    QTest::newRow("no German flag") << "de.png" << allTags << 1 << "flag_germany";
    QTest::newRow("no gaming icon") << "" << QStringList{"icon_free", "icon_high_speed", "icon_streaming"}
                                    << 1 << "icon_gaming";
}

void TestFlagTool::run()
{
    QFETCH(QString, missingFlag);
    QFETCH(QStringList, tags);
    const QDir dir(work->path());
    QVERIFY(dir.mkpath("flags-in"));
    for (const QString &name : QDir(debianFlags).entryList({"*.png"}, QDir::Files)) {
        if (name != missingFlag)
            QVERIFY(QFile::link(debianFlags + '/' + name, dir.filePath("flags-in/" + name)));
    }
    const QString picture = dir.filePath("flags-in/fr.png");
    const QString qrc = dir.filePath("flags.qrc");

    QProcess tool;
    // Arguments in order: JSON file, input folder, output folder, qrc path, width 90, height 70,
    // then the tag mappings.
    tool.start(QStringLiteral(TRAVINE_FLAGTOOL_PATH),
               QStringList{TRAVINE_ISO_3166_JSON, dir.filePath("flags-in"), dir.filePath("flags-out"), qrc,
                           "90", "70"} +
                   tagPictures(picture, tags));
    // Allows up to 60 seconds for the tool to finish.
    QVERIFY(tool.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(tool.readAllStandardError());
    QTEST(tool.exitCode(), "exitCode");
    QFETCH(QString, message);
    // Rows that expect failure stop after the message check, so no qrc is examined for them.
    if (!message.isEmpty()) {
        QVERIFY2(errors.contains(message), qPrintable(errors));
        return;
    }
    QFile written(qrc);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // 218 flag entries plus one per tag; with all four tags that is 222 file elements.
    QCOMPARE(text.count("<file "), 218 + tags.size());
    QVERIFY(text.contains(R"(<file alias="resources/flags/flag_martinique.png">)"));
    QVERIFY(text.contains(R"(<qresource prefix="/logo">)"));
    // The output is scaled to fit within 90 by 70 with its aspect kept, giving 90 by 67 for this
    // flag.
    QCOMPARE(QImage(dir.filePath("flags-out/flag_martinique.png")).size(), QSize(90, 67));
}

// QImage works without a GUI application, so a core application is enough here.
QTEST_GUILESS_MAIN(TestFlagTool)
#include "test_flagtool.moc"
