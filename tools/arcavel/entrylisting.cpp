// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "entrylisting.h"

#include <QCoreApplication>

namespace ArcavelTool {

// Turns entries into the text a person or script reads, and interprets the user's reply.
// listingLine passes each key through escapedKey before adding its own columns, so the tabs and
// the newline it adds are the only raw ones in the line. deleteAllQuestion and isYes are the two
// halves of one dialogue. Nothing here keeps state or does input or output.
QString escapedKey(const QString &key)
{
    QString escaped;
    escaped.reserve(key.size());
    for (const QChar c : key) {
        const ushort u = c.unicode();
        switch (u) {
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        default:
            // Padded to two digits: U+0007 becomes \x07 and U+009F becomes \x9f. No value in these
            // ranges needs a third.
            if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
                escaped += QLatin1String("\\x")
                        + QString::number(u, 16).rightJustified(2, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    return escaped;
}

QString listingLine(const QString &key, bool binary, bool missingKeyPair, bool longListing)
{
    QString line = escapedKey(key);
    if (longListing) {
        line += binary ? QLatin1String("\tbinary") : QLatin1String("\ttext");
        if (missingKeyPair)
            line += QLatin1String("\tmissing key pair");
    }
    return line + QLatin1Char('\n');
}

QString deleteAllQuestion(int count, const QString &service)
{
    // %n becomes the count and also selects the translation's plural form.
    return QCoreApplication::translate("arcavel", "Delete %n entries of %1? [y/N] ", nullptr, count)
            .arg(service);
}

bool isYes(const QString &answer)
{
    const QString word = answer.trimmed().toLower();
    // A bare Enter or end of input means no, the default the question shows.
    if (word.isEmpty())
        return false;
    //: The answer to "Delete N entries of SERVICE? [y/N]" that means yes, in one letter.
    const QString letter = QCoreApplication::translate("arcavel", "y").toLower();
    //: The answer to "Delete N entries of SERVICE? [y/N]" that means yes, in one word.
    const QString full = QCoreApplication::translate("arcavel", "yes").toLower();
    return word == QLatin1String("y") || word == QLatin1String("yes") || word == letter
            || word == full;
}

} // namespace ArcavelTool
