#pragma once

#include <QString>
#include <functional>

// The program's own reversible scrambling of short texts (the remembered login
// name, the login names of the users and the stored mail password). Other
// workstations and existing databases read these values, so the format must
// stay exactly as it is.
namespace ScrambleKeys {
inline const QString LastLogin = QStringLiteral("5t%Z8k!M"); // registry "LastLogin"
inline const QString UserName = QStringLiteral("4rmb7!&%2"); // CONFIG.Username
// The mail password uses rt::MailPasswordKey.
} // namespace ScrambleKeys

// Draws one noise character: a digit "0"-"8", an upper-case "A"-"Y" or a
// lower-case "a"-"z" (none of them can be taken for a marker).
QChar randomNoiseCharacter();

using NoiseSource = std::function<QChar()>;

// Scrambles `text` with `key` (at least six characters; a shorter key gives
// an empty result). Two calls on the same text give different results.
QString ScrambleText(const QString& text, const QString& key);
// The same with a chosen noise source (tests use a fixed one).
QString ScrambleText(const QString& text, const QString& key, const NoiseSource& noise);

// The inverse of ScrambleText. An empty text or key, a key shorter than six
// characters, or a text too short to hold the noise gives an empty result.
QString UnscrambleText(const QString& scrambled, const QString& key);
