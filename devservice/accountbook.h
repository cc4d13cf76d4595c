#pragma once

#include <QJsonObject>
#include <QString>
#include <QVector>

// The development service's accounts, kept in a JSON file of its own:
// {"accounts": [{"username", "bundleName", "salt", "passwordHash"}]}.
// An entry may carry "password" in the clear instead (a seed written by tests);
// it is hashed when the file is loaded and the file is rewritten without it.
class AccountBook
{
public:
    struct Account
    {
        QString username;
        QString bundleName;
        QByteArray salt;
        QByteArray passwordHash;
    };

    enum class Check { Accepted, UnknownUser, WrongPassword };

    explicit AccountBook(const QString &path);

    bool load(QString *error);

    const Account *find(const QString &username) const;
    Check check(const QString &username, const QString &password) const;
    // False when the name exists already (error untouched) or the book cannot be written (error set).
    bool add(const QString &username, const QString &password, const QString &bundleName, QString *error);
    // False when there is no such account (error untouched) or the book cannot be written (error set).
    bool remove(const QString &username, QString *error);

private:
    bool save(QString *error) const;
    static QByteArray hashPassword(const QString &password, const QByteArray &salt);
    int indexOf(const QString &username) const;

    QString filePath;
    QVector<Account> accounts;
};
