#include "catalogue/flagtable.h"

namespace Travine {

QString flagResourceName(int) { return QString(); }
QString flagImagePath(int) { return QString(); }

} // namespace Travine
