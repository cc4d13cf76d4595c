/*
 * Keeps the development service's accounts in memory and writes every change through to the JSON
 * file. load replaces the in-memory list from the file, creates an empty file when there is none,
 * and hashes any clear-text seed passwords. add and remove change the list, save it, and undo the
 * change if saving fails, so memory and file agree after each call. Passwords are stored only as
 * PBKDF2-SHA256 hashes with a random salt per account, and usernames match ignoring letter case.
 */
#include "devservice/accountbook.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {
constexpr int hashIterations = 10000;
constexpr int hashLength = 32;
constexpr int saltLength = 16;

QByteArray randomSalt()
{
    QByteArray salt(saltLength, Qt::Uninitialized);
    // The 16-byte salt is filled as 16 / 4 = 4 random 32-bit words from the system generator.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), saltLength / 4);
    return salt;
}
} // namespace

AccountBook::AccountBook(const QString &path) : filePath(path) {}

QByteArray AccountBook::hashPassword(const QString &password, const QByteArray &salt)
{
    // 10000 iterations yield a 32-byte key. The same password and salt always give the same hash,
    // which check relies on.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              hashIterations, hashLength);
}

bool AccountBook::load(QString *error)
{
    // Cleared first, so a failed load leaves the book empty rather than half read.
    accounts.clear();
    QFile file(filePath);
    // A missing file is not an error: an empty book is written and becomes the file.
    if (!file.exists())
        return save(error);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(filePath, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object: %2").arg(filePath, parseError.errorString());
        return false;
    }
    bool seeded = false;
    for (const QJsonValue &value : document.object().value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject entry = value.toObject();
        Account account;
        account.username = entry.value(QStringLiteral("username")).toString();
        // A missing or non-string bundleName becomes "Free Bundle".
        account.bundleName =
            entry.value(QStringLiteral("bundleName")).toString(QStringLiteral("Free Bundle"));
        if (entry.contains(QStringLiteral("password"))) {
            // A seed gets a fresh salt on every load that sees it, which is why the book is then
            // saved without the clear text.
            account.salt = randomSalt();
            account.passwordHash =
                hashPassword(entry.value(QStringLiteral("password")).toString(), account.salt);
            seeded = true;
        } else {
            account.salt = QByteArray::fromBase64(entry.value(QStringLiteral("salt")).toString().toLatin1());
            account.passwordHash =
                QByteArray::fromBase64(entry.value(QStringLiteral("passwordHash")).toString().toLatin1());
        }
        // Entries without a name are dropped, and so are later duplicates of a name ignoring case,
        // so the first one wins.
        if (!account.username.isEmpty() && indexOf(account.username) < 0)
            accounts.append(account);
    }
    // A file without seeds is left as it is and not rewritten.
    return !seeded || save(error);
}

bool AccountBook::save(QString *error) const
{
    QJsonArray list;
    for (const Account &account : accounts) {
        list.append(QJsonObject{
            {QStringLiteral("username"), account.username},
            {QStringLiteral("bundleName"), account.bundleName},
            {QStringLiteral("salt"), QString::fromLatin1(account.salt.toBase64())},
            {QStringLiteral("passwordHash"), QString::fromLatin1(account.passwordHash.toBase64())}});
    }
    // Temporary file plus rename: a crash leaves either the old or the new book.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(filePath, file.errorString());
        return false;
    }
    // Owner-only read and write is set before any account data is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("accounts"), list}}).toJson());
    if (!file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(filePath, file.errorString());
        return false;
    }
    return true;
}

int AccountBook::indexOf(const QString &username) const
{
    for (int i = 0; i < accounts.size(); ++i) {
        // A linear scan in which "Alice" and "ALICE" name the same account.
        if (accounts[i].username.compare(username, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const AccountBook::Account *AccountBook::find(const QString &username) const
{
    const int index = indexOf(username);
    return index < 0 ? nullptr : &accounts[index];
}

AccountBook::Check AccountBook::check(const QString &username, const QString &password) const
{
    const Account *account = find(username);
    if (!account)
        return Check::UnknownUser;
    // The stored salt is reused, so the right password reproduces the stored hash byte for byte.
    return hashPassword(password, account->salt) == account->passwordHash ? Check::Accepted
                                                                          : Check::WrongPassword;
}

bool AccountBook::add(const QString &username, const QString &password, const QString &bundleName,
                      QString *error)
{
    if (indexOf(username) >= 0)
        return false;
    Account account{username, bundleName, randomSalt(), QByteArray()};
    account.passwordHash = hashPassword(password, account.salt);
    accounts.append(account);
    if (save(error))
        return true;
    // Undoes the append so memory matches the unchanged file.
    accounts.removeLast();
    return false;
}

bool AccountBook::remove(const QString &username, QString *error)
{
    const int index = indexOf(username);
    if (index < 0)
        return false;
    const Account removed = accounts.takeAt(index);
    if (save(error))
        return true;
    // The account goes back at its old index, keeping the order the file still has.
    accounts.insert(index, removed);
    return false;
}
