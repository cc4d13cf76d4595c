#include "account/serviceapi.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace Travine {

namespace {

const QString elided = QStringLiteral("<elided>");

QJsonValue redacted(const QJsonValue &value);

QJsonObject redactedObject(const QJsonObject &object)
{
    QJsonObject copy;
    for (auto it = object.begin(); it != object.end(); ++it)
        copy.insert(it.key(),
                    it.key() == QLatin1String("config") ? QJsonValue(elided) : redacted(it.value()));
    return copy;
}

QJsonValue redacted(const QJsonValue &value)
{
    if (value.isObject())
        return redactedObject(value.toObject());
    if (value.isArray()) {
        QJsonArray copy;
        for (const QJsonValue &element : value.toArray())
            copy.append(redacted(element));
        return copy;
    }
    return value;
}

// QUrlQuery takes "%XX" in an added item as already encoded; a literal "%" must go in as "%25".
// A null text would lose its "=", so it goes in as an empty one.
QString literalPercent(const QString &text)
{
    QString copy = text.isNull() ? QStringLiteral("") : text;
    return copy.replace(QLatin1Char('%'), QLatin1String("%25"));
}

QString networkErrorName(QNetworkReply::NetworkError error)
{
    return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

} // namespace

int ServiceApi::configuredTimeoutMs()
{
    static const int timeout = [] {
        bool ok = false;
        const int fromEnvironment = qEnvironmentVariableIntValue("TRAVINE_REQUEST_TIMEOUT_MS", &ok);
        return ok && fromEnvironment > 0 ? fromEnvironment : transferTimeoutMs;
    }();
    return timeout;
}

QUrlQuery ServiceApi::form(const QList<QPair<QString, QString>> &items)
{
    QUrlQuery query;
    for (const auto &item : items)
        query.addQueryItem(literalPercent(item.first), literalPercent(item.second));
    return query;
}

QByteArray ServiceApi::encodeForm(const QUrlQuery &form)
{
    // Fully encoded output leaves "+" bare, which a form decoder reads as a blank.
    return form.toString(QUrl::FullyEncoded).replace(QLatin1Char('+'), QLatin1String("%2B")).toUtf8();
}

ServiceAnswer ServiceApi::send(QNetworkAccessManager &manager, const QString &baseUrl, const QString &path,
                               const QUrlQuery *form, int timeoutMs)
{
    QNetworkRequest request(QUrl(baseUrl + path, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = form ? manager.post(request, encodeForm(*form)) : manager.get(request);
    if (!reply->isFinished()) {
        QEventLoop wait;
        QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
        wait.exec();
    }

    ServiceAnswer answer;
    // An aborted reply is closed; reading it would only warn.
    answer.body = reply->isOpen() ? reply->readAll() : QByteArray();
    answer.object = QJsonDocument::fromJson(answer.body).object();
    answer.responseCode = answer.object.value(QStringLiteral("response_code")).toInt(0);
    answer.message = answer.object.value(QStringLiteral("message")).toString();
    // An HTTP status means the service answered; only its body counts then.
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (reply->error() != QNetworkReply::NoError && !answered) {
        answer.errorName = networkErrorName(reply->error());
        // The transfer time-out aborts the reply; nothing else cancels it.
        answer.transportError = reply->error() == QNetworkReply::OperationCanceledError
                                    ? QStringLiteral("no answer within %1 s").arg(timeoutMs / 1000.0)
                                    : reply->errorString();
    }
    reply->deleteLater();
    return answer;
}

QJsonObject ServiceApi::redactedForLog(const QJsonObject &object)
{
    return redactedObject(object);
}

} // namespace Travine
