/*
 * Maps a numeric flag code to its image resource name and builds resource paths from those names.
 * The lookup table is built once from the entries of flagtable.def, and its plain, alias and tag
 * entries all become code-to-name pairs.
 */
#include "catalogue/flagtable.h"

#include <QHash>

namespace Travine {

namespace {

const QHash<int, QString> &resourceNames()
{
    static const QHash<int, QString> names = {
#define FLAG(code, name) {code, QStringLiteral(name)},
#define FLAG_ALIAS(code, name) FLAG(code, name)
#define TAG(code, name) FLAG(code, name)
#include "catalogue/flagtable.def"
#undef TAG
#undef FLAG_ALIAS
#undef FLAG
    };
    return names;
}

} // namespace

QString flagResourceName(int code)
{
    return resourceNames().value(code);
}

QString flagImagePath(int code)
{
    if (code == -1)
        return QStringLiteral(":/img/logo.png");
    return QStringLiteral(":/logo/resources/flags/") + flagResourceName(code);
}

} // namespace Travine
