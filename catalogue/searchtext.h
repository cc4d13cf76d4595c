#pragma once

#include <QString>

namespace Travine {

// The search box's text as the server list matches it: upper-cased once, then looked
// for in a field as a substring ignoring letter case. The empty text is in every field.
class SearchText
{
public:
    explicit SearchText(const QString &text) : upper(text.toUpper()) {}

    bool foundIn(const QString &field) const { return field.contains(upper, Qt::CaseInsensitive); }

private:
    QString upper;
};

} // namespace Travine
