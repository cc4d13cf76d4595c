#pragma once

#include <QString>

namespace Travine {

QString flagResourceName(int code);
QString flagImagePath(int code);

} // namespace Travine
