#include "account/serviceapi.h"

namespace Travine {

QByteArray ServiceApi::encodeForm(const QUrlQuery &form) { return form.toString(QUrl::FullyEncoded).toUtf8(); }

ServiceAnswer ServiceApi::send(QNetworkAccessManager &, const QString &, const QString &, const QUrlQuery *, int)
{
    return ServiceAnswer();
}

} // namespace Travine
