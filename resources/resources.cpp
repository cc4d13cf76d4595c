/*
 * Registers the art, fonts and flags resource bundles with Qt at most once per process, however
 * often initResources is called.
 */
#include "resources/resources.h"

#include <QtGlobal>

static void registerResources()
{
    Q_INIT_RESOURCE(art);
    Q_INIT_RESOURCE(fonts);
    Q_INIT_RESOURCE(flags);
}

namespace Travine {

void initResources()
{
    static const bool registered = (registerResources(), true);
    Q_UNUSED(registered)
}

} // namespace Travine
