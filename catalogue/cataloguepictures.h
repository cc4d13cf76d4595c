#pragma once

#include <QHash>
#include <QIcon>
#include <QPixmap>

namespace Travine {

// The server list's pictures, each loaded and scaled once. Needs a GUI application.
class CataloguePictures
{
public:
    // Group row icon of a country or tag code; null when the code has no image.
    QIcon flagIcon(int code);
    // The selected-location flag; empty when the code has no image.
    QPixmap flag(int code);
    // The server row icon, ":/logo/resources/location.png" at 15 by 15.
    QIcon serverIcon();
    // The lock mark of a locked server, 15 by 15.
    QPixmap lock();
    // 10 by 10: the group row arrow, down while open, up while closed.
    QPixmap arrow(bool open);

private:
    QPixmap flagPixmap(int code);

    QHash<int, QPixmap> flags;
    QHash<int, QIcon> flagIcons;
    QIcon serverIconCache;
    QPixmap lockPixmap;
    QPixmap arrowUpPixmap;
    QPixmap arrowDownPixmap;
};

} // namespace Travine
