#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Every permission code with a caption and a check box in the user
// administration, in one table, so that the administration, the checks and
// the database creation agree.
namespace Permissions {

struct Code
{
    QString code;    // "P41"
    QString group;   // "Szkolenia"
    QString caption; // "Dodawanie szkoleń"
};

// The code that opens the user administration.
inline const QString ManageUsers = QStringLiteral("P4");
// The administration writes the columns P1 … LastWrittenCode; the rest are
// left as they are.
constexpr int LastWrittenCode = 90;

// The 64 codes with a caption, in ascending order.
const QList<Code>& allCodes();
// The group titles in the order the user administration shows them.
const QStringList& groupsInDisplayOrder();
// The codes of one group, in ascending order.
QList<Code> codesOfGroup(const QString& group);
// True for the 64 codes of allCodes().
bool hasCaption(const QString& code);
// Codes without a caption that the user administration writes as NULL.
const QStringList& codesWrittenAsNull();
// Codes the user administration never writes.
const QStringList& codesNeverWritten();
// "P1" … "P100".
bool isValidCode(const QString& code);

} // namespace Permissions
