// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_TOOL_ENTRYLISTING_H
#define ARCAVEL_TOOL_ENTRYLISTING_H

#include <QString>

namespace ArcavelTool {

// A key as `list` prints it: a backslash as "\\", a newline as "\n", a tab as "\t", a carriage
// return as "\r" and every other control character (U+0000 to U+001F, U+007F, U+0080 to U+009F)
// as "\x" and two hexadecimal digits, so that each key is one line and every line names one key.
QString escapedKey(const QString &key);

// One line of `list`, ending in a newline: the escaped key; with `longListing` a tab and the
// kind ("text" or "binary"), and for a missing key pair another tab and "missing key pair". The
// words are the same in every language, for scripts.
QString listingLine(const QString &key, bool binary, bool missingKeyPair, bool longListing);

// The question delete-all asks at a terminal, translated.
QString deleteAllQuestion(int count, const QString &service);
// Whether an answer to it means yes: "y" or "yes" in any case, or their translations.
bool isYes(const QString &answer);

} // namespace ArcavelTool

#endif // ARCAVEL_TOOL_ENTRYLISTING_H
