/*
 * Turns a credential into a storable text and back using XOR with a repeating key and Base64. Text
 * made only of 7-bit units takes the classic path. That path XORs each UTF-16 unit, widens the
 * result and Base64-encodes its UTF-8. Other text is XORed as UTF-8 bytes and prefixed with the
 * mark. unscrambleCredential chooses the path by that mark alone.
 */
#include "account/credentialscrambler.h"

#include <QByteArray>

namespace Travine {

namespace {

const QChar widenedMark = QLatin1Char('~');

// Key character at position, as the classic form uses it: 0 when outside Latin-1.
uint keyByte(const QString &key, int position)
{
    // An empty key leaves each unit unchanged and avoids a modulo by zero.
    if (key.isEmpty())
        return 0;
    // The key repeats, so with a key of 5 units, position 7 uses unit 2.
    const uint unit = key.at(position % key.size()).unicode();
    return unit < 256 ? unit : 0;
}

// A byte read as a signed char and widened to a UTF-16 unit: 0x80..0xFF become U+FF80..U+FFFF.
QChar widenedByte(uint byte)
{
    return byte < 128 ? QChar(ushort(byte)) : QChar(ushort(0xFF00 + byte));
}

bool isSevenBit(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 128)
            return false;
    }
    return true;
}

QByteArray xorWithKey(QByteArray bytes, const QString &key)
{
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(uchar(bytes[i]) ^ keyByte(key, i));
    return bytes;
}

QString scrambleClassic(const QString &text, const QString &key)
{
    QString intermediate;
    intermediate.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const uint unit = text.at(i).unicode();
        const uint a = unit < 256 ? unit : 0;
        // A unit above Latin-1 counts as 0 before the XOR, but scrambleCredential sends only 7-bit
        // text here.
        intermediate.append(widenedByte((a ^ keyByte(key, i)) & 0xFF));
    }
    return QString::fromLatin1(intermediate.toUtf8().toBase64());
}

QString unscrambleClassic(const QString &stored, const QString &key)
{
    const QByteArray decoded = QByteArray::fromBase64(stored.toLatin1());
    QString text;
    text.reserve(decoded.size());
    for (int j = 0; j < decoded.size(); ++j)
        text.append(widenedByte((uchar(decoded.at(j)) ^ keyByte(key, j)) & 0xFF));
    return text;
}

} // namespace

QString scrambleCredential(const QString &text, const QString &key)
{
    // Every text whose units are all below 128 takes the classic form, including an empty text.
    if (isSevenBit(text))
        return scrambleClassic(text, key);
    return widenedMark + QString::fromLatin1(xorWithKey(text.toUtf8(), key).toBase64());
}

QString unscrambleCredential(const QString &stored, const QString &key)
{
    // The mark is dropped before Base64 decoding, and the XOR then restores the original UTF-8
    // bytes.
    if (stored.startsWith(widenedMark))
        return QString::fromUtf8(xorWithKey(QByteArray::fromBase64(stored.mid(1).toLatin1()), key));
    return unscrambleClassic(stored, key);
}

} // namespace Travine
