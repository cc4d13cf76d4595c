#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

class QNetworkAccessManager;

namespace Travine {

// Decoded answer of one Service API request.
struct ServiceAnswer
{
    QByteArray body;
    QJsonObject object;     // empty when the body is not a JSON object
    int responseCode = 0;   // "response_code"; 0 when absent or not a number
    QString message;        // "message"; empty when absent or not a string
    QString transportError; // empty when the service answered
    QString errorName;      // name of the network error ("ConnectionRefusedError"); empty when none
};

// The request frame of the Service API: form-encoded POST (or GET), waited for in a
// nested event loop with a transfer time-out, answer decoded as JSON.
class ServiceApi
{
public:
    static constexpr int transferTimeoutMs = 30000;

    // transferTimeoutMs, or TRAVINE_REQUEST_TIMEOUT_MS when set (read once; tests shorten the wait).
    static int configuredTimeoutMs();

    // A form of the items in this order. A "%" in a value stays a "%" (QUrlQuery alone would
    // read "%41" as an encoded "A").
    static QUrlQuery form(const QList<QPair<QString, QString>> &items);

    // The form as it goes on the wire (UTF-8, fully encoded, "+" as %2B).
    static QByteArray encodeForm(const QUrlQuery &form);

    // POST of the form to baseUrl + path; GET without body when form is null.
    static ServiceAnswer send(QNetworkAccessManager &manager, const QString &baseUrl, const QString &path,
                              const QUrlQuery *form, int timeoutMs = transferTimeoutMs);

    // The answer for debug output: every "config" value (server configurations) elided.
    static QJsonObject redactedForLog(const QJsonObject &object);
};

} // namespace Travine
