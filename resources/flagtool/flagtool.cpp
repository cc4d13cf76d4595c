// Build tool: makes the flag images of the flag table and the flags.qrc that
// compiles them in, together with the tag icons and other pictures given to it.
//
// travine-flagtool <iso_3166-1.json> <flag folder> <output folder> <qrc file> <width> <height>
//                  [<alias>=<file>]...
//
// Each country code of the table is looked up in the ISO 3166-1 list, its flag
// "<flag folder>/<alpha-2>.png" scaled to fit width by height and written as
// "<output folder>/<name>.png". Fails when a code of the table has no image.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>
#include <QSet>
#include <QSize>
#include <QXmlStreamWriter>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Flag lines draw an image from the flag folder, Alias lines reuse a name some Flag line draws,
// and Tag lines need a picture given as an extra argument.
enum class Kind { Flag, Alias, Tag };

struct TableLine
{
    int code;
    const char *name;
    Kind kind;
};

// Built by defining each entry macro of the table file to produce one TableLine, so entries keep
// the file's order.
const std::vector<TableLine> flagTable = {
#define FLAG(code, name) {code, name, Kind::Flag},
#define FLAG_ALIAS(code, name) {code, name, Kind::Alias},
#define TAG(code, name) {code, name, Kind::Tag},
#include "catalogue/flagtable.def"
#undef TAG
#undef FLAG_ALIAS
#undef FLAG
};

// Every image enters the qrc under this prefix plus "<name>.png"; with the "/logo" resource
// prefix, name "x" is found at ":/logo/resources/flags/x.png".
const QString flagFolderAlias = QStringLiteral("resources/flags/");

// Exits with status 1 at once; callers never get an error back.
[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "flagtool: %s\n", qPrintable(message));
    std::exit(1);
}

// Numeric code ("004") to lower-case alpha-2 code ("af").
QHash<QString, QString> readCountryCodes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(path));
    // Expects an object whose "3166-1" member is an array of objects with "numeric" and "alpha_2";
    // unparsable JSON also ends in the no-countries failure.
    const QJsonArray countries =
        QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("3166-1")).toArray();
    if (countries.isEmpty())
        fail(QStringLiteral("no countries in %1").arg(path));
    QHash<QString, QString> alpha2ByNumeric;
    for (const QJsonValue &country : countries) {
        const QJsonObject fields = country.toObject();
        // A repeated numeric code keeps the last alpha-2 code given for it.
        alpha2ByNumeric.insert(fields.value(QLatin1String("numeric")).toString(),
                               fields.value(QLatin1String("alpha_2")).toString().toLower());
    }
    return alpha2ByNumeric;
}

QString writeFlag(const TableLine &line, const QHash<QString, QString> &alpha2ByNumeric,
                  const QDir &flagFolder, const QDir &outputFolder, const QSize &size)
{
    // Zero-padded to three digits to match the list: code 4 becomes "004".
    const QString numeric = QStringLiteral("%1").arg(line.code, 3, 10, QLatin1Char('0'));
    const QString alpha2 = alpha2ByNumeric.value(numeric);
    if (alpha2.isEmpty())
        fail(QStringLiteral("code %1 (%2) is no ISO 3166-1 country")
                 .arg(line.code)
                 .arg(QLatin1String(line.name)));
    const QString source = flagFolder.filePath(alpha2 + QStringLiteral(".png"));
    const QImage flag(source);
    if (flag.isNull())
        fail(QStringLiteral("code %1 (%2): no flag image %3")
                 .arg(line.code)
                 .arg(QLatin1String(line.name), source));
    const QString target = outputFolder.filePath(QLatin1String(line.name) + QStringLiteral(".png"));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no partial image at the target.
    QSaveFile out(target);
    // Scaling keeps the aspect ratio inside the box: a 60 by 40 flag with a 30 by 30 size becomes
    // 30 by 20.
    if (!out.open(QIODevice::WriteOnly) ||
        !flag.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&out, "PNG") || !out.commit())
        fail(QStringLiteral("cannot write %1").arg(target));
    // The returned path becomes the file entry behind the flag's qrc alias.
    return target;
}

void writeQrc(const QString &path, const QMap<QString, QString> &filesByAlias)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write %1").arg(path));
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("RCC"));
    xml.writeStartElement(QStringLiteral("qresource"));
    xml.writeAttribute(QStringLiteral("prefix"), QStringLiteral("/logo"));
    // QMap iterates in sorted alias order, so the same inputs always give the same qrc text.
    for (auto it = filesByAlias.cbegin(); it != filesByAlias.cend(); ++it) {
        xml.writeStartElement(QStringLiteral("file"));
        xml.writeAttribute(QStringLiteral("alias"), it.key());
        xml.writeCharacters(it.value());
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    if (!out.commit())
        fail(QStringLiteral("cannot write %1").arg(path));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // mid(1) drops the program name.
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 6)
        fail(QStringLiteral(
            "usage: travine-flagtool <iso_3166-1.json> <flag folder> <output folder> <qrc file> "
            "<width> <height> [<alias>=<file>]..."));
    const QHash<QString, QString> alpha2ByNumeric = readCountryCodes(args.at(0));
    const QDir flagFolder(args.at(1));
    const QDir outputFolder(args.at(2));
    if (!outputFolder.mkpath(QStringLiteral(".")))
        fail(QStringLiteral("cannot create %1").arg(args.at(2)));
    // A width or height that is not a number reads as 0, which makes the size empty and ends the
    // run.
    const QSize size(args.at(4).toInt(), args.at(5).toInt());
    if (size.isEmpty())
        fail(QStringLiteral("bad image size %1 x %2").arg(args.at(4), args.at(5)));

    QMap<QString, QString> filesByAlias;
    for (const QString &extra : args.mid(6)) {
        const int split = extra.indexOf(QLatin1Char('='));
        const QString file = extra.mid(split + 1);
        // A split below 1 rejects a missing "=" (-1) and an empty alias (0).
        if (split <= 0 || !QFile::exists(file))
            fail(QStringLiteral("bad picture %1").arg(extra));
        // The absolute path keeps the qrc entry valid wherever the qrc file is written.
        filesByAlias.insert(extra.left(split), QFileInfo(file).absoluteFilePath());
    }

    QSet<QString> flagNames;
    for (const TableLine &line : flagTable) {
        if (line.kind != Kind::Flag)
            continue;
        const QString alias = flagFolderAlias + QLatin1String(line.name) + QStringLiteral(".png");
        // A clash means a Flag name repeats in the table or was also given as an extra picture.
        if (filesByAlias.contains(alias))
            fail(QStringLiteral("%1 named twice").arg(QLatin1String(line.name)));
        filesByAlias.insert(alias, writeFlag(line, alpha2ByNumeric, flagFolder, outputFolder, size));
        flagNames.insert(QLatin1String(line.name));
    }
    // Runs after every Flag line is written, so an Alias may come before its Flag in the table.
    for (const TableLine &line : flagTable) {
        const QString name = QLatin1String(line.name);
        if (line.kind == Kind::Alias && !flagNames.contains(name))
            fail(QStringLiteral("code %1 reuses %2, which no country code draws").arg(line.code).arg(name));
        if (line.kind == Kind::Tag && !filesByAlias.contains(flagFolderAlias + name + QStringLiteral(".png")))
            fail(QStringLiteral("tag code %1: no picture given for %2").arg(line.code).arg(name));
    }
    // The qrc is written last, after every check, so a failed check leaves no new qrc.
    writeQrc(args.at(3), filesByAlias);
    return 0;
}
