#include "account/credentialscrambler.h"

namespace Travine {

QString scrambleCredential(const QString &text, const QString &) { return text; }
QString unscrambleCredential(const QString &stored, const QString &) { return stored; }

} // namespace Travine
