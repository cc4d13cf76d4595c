#pragma once

#include <QString>

namespace Travine {

// Reversible scrambling of a remembered credential with the deployment's five-character key.
// Values of 7-bit characters get the classic form: Base64 of the UTF-8 of the text XOR the key.
// Other values get a marked form, "~" followed by Base64 of their UTF-8 bytes XOR the key, which
// round-trips losslessly ("~" never occurs in Base64, so it cannot pass for the classic form).
QString scrambleCredential(const QString &text, const QString &key);
QString unscrambleCredential(const QString &stored, const QString &key);

} // namespace Travine
