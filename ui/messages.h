#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// Every message box of the program goes through here, with AppTitle as
// caption. Tests install a Script that records each box and answers it.
namespace Msg {

// Which button of a Yes / No box is preselected.
enum class Preselect { Yes, No };

enum class Kind { Error, Warning, Information, Question, WarningYesNo, StopYesNo, WarningOkCancel, Plain };

void error(const QString& text);
void warning(const QString& text);
void information(const QString& text);
void plain(const QString& text);
bool question(const QString& text, Preselect preselect = Preselect::Yes);
bool warningYesNo(const QString& text, Preselect preselect = Preselect::Yes);
bool stopYesNo(const QString& text, Preselect preselect = Preselect::Yes);
bool warningOkCancel(const QString& text); // OK / Cancel

// A text as a box shows it: at most MaxLines lines of at most MaxLineLength
// characters, runs without a blank broken every 80 characters, whatever is
// left off marked with "…", so that no text makes a box larger than the
// screen. Scripts record the text as it was given.
QString elided(const QString& text);
constexpr int MaxLines = 25;
constexpr int MaxLineLength = 300;

struct Shown
{
    Kind kind;
    QString text;
    Preselect preselect = Preselect::Yes;
};

// Scripted answers for tests: every box is recorded; Yes/No and OK/Cancel
// boxes take the next queued answer, or `defaultAnswer` when none is queued.
class Script
{
public:
    Script();
    ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    void answer(bool yes) { m_answers.append(yes); }
    bool defaultAnswer = false;
    QList<Shown> shown;
    QStringList texts() const;
    int count(Kind kind) const;
    bool contains(const QString& text) const { return texts().contains(text); }
    void clear() { shown.clear(); }

    bool takeAnswer();

private:
    QList<bool> m_answers;
    Script* m_previous;
};

} // namespace Msg
