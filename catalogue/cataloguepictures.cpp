/*
 * Loads the server list's pictures on first request and keeps them in members, so later calls
 * reuse them. Flags are kept per code at their file's size, and flag icons are built from those
 * pixmaps; the server icon, lock and arrows are scaled for the screen's pixel density first.
 */
#include "catalogue/cataloguepictures.h"

#include "catalogue/flagtable.h"

#include <QGuiApplication>

namespace Travine {

namespace {

// Scaled to size keeping the aspect ratio, drawn sharp on high-density screens.
QPixmap scaledPicture(const QString &path, int size)
{
    // With a ratio of 2, a size of 15 asks for 30 by 30 pixels, still drawn 15 by 15.
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap picture =
        QPixmap(path).scaled(QSize(size, size) * ratio, Qt::KeepAspectRatio, Qt::FastTransformation);
    picture.setDevicePixelRatio(ratio);
    return picture;
}

QPixmap cached(QPixmap &slot, const QString &path, int size)
{
    // An image that fails to load stays null, so it is loaded again on the next call.
    if (slot.isNull())
        slot = scaledPicture(path, size);
    return slot;
}

} // namespace

QPixmap CataloguePictures::flagPixmap(int code)
{
    auto found = flags.constFind(code);
    if (found == flags.constEnd())
        found = flags.insert(code, QPixmap(flagImagePath(code)));
    return *found;
}

QIcon CataloguePictures::flagIcon(int code)
{
    auto found = flagIcons.constFind(code);
    if (found == flagIcons.constEnd()) {
        const QPixmap picture = flagPixmap(code);
        found = flagIcons.insert(code, picture.isNull() ? QIcon() : QIcon(picture));
    }
    return *found;
}

QPixmap CataloguePictures::flag(int code)
{
    return flagPixmap(code);
}

QIcon CataloguePictures::serverIcon()
{
    if (serverIconCache.isNull())
        serverIconCache = QIcon(scaledPicture(QStringLiteral(":/logo/resources/location.png"), 15));
    return serverIconCache;
}

QPixmap CataloguePictures::lock()
{
    return cached(lockPixmap, QStringLiteral(":/logo/resources/lock_server_icon.png"), 15);
}

QPixmap CataloguePictures::arrow(bool open)
{
    if (open)
        return cached(arrowDownPixmap, QStringLiteral(":/logo/resources/arrow down.png"), 10);
    return cached(arrowUpPixmap, QStringLiteral(":/logo/resources/arrow up.png"), 10);
}

} // namespace Travine
