#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

namespace Travine {

// Sets the key only when the store does not hold that value already, so a save that
// changes nothing rewrites and flushes no file.
inline void setChangedValue(QSettings &store, const QString &key, const QVariant &value)
{
    if (!store.contains(key) || store.value(key).toString() != value.toString())
        store.setValue(key, value);
}

} // namespace Travine
