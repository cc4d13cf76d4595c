#pragma once

#include <QString>

namespace Travine {

// Resource name of a country code (ISO 3166-1 numeric) or tag code (1000 to 1003);
// empty for a code the table does not know.
QString flagResourceName(int code);

// Resource path to load for a code. The path has no suffix: the image reader finds
// the ".png" file. A code without a name gives the folder, -1 a path that names
// nothing; both load as an empty pixmap.
QString flagImagePath(int code);

} // namespace Travine
