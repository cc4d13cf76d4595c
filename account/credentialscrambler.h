#pragma once

#include <QString>

namespace Travine {

QString scrambleCredential(const QString &text, const QString &key);
QString unscrambleCredential(const QString &stored, const QString &key);

} // namespace Travine
