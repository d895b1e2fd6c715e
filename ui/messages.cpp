/*
 * Routes every message box through one show() that either records the box in the innermost live
 * Script or builds a modal QMessageBox. Each Script constructor pushes itself onto a chain kept in
 * s_script, and its destructor restores m_previous, so scripts must end in reverse order of
 * creation. Real boxes show their text through elided(); scripts record it unchanged.
 */
#include "ui/messages.h"

#include "core/runtime.h"

#include <QApplication>
#include <QMessageBox>

namespace Msg {

namespace {

// Innermost live Script; null when no Script exists, and then boxes are real.
Script* s_script = nullptr;

QWidget* parentWidget()
{
    // An open modal dialog wins over the active window, so the box stacks above it; both may be
    // null, which gives a box without a parent.
    if (QWidget* w = QApplication::activeModalWidget())
        return w;
    return QApplication::activeWindow();
}

bool show(Kind kind, const QString& text, Preselect preselect = Preselect::Yes)
{
    if (s_script) {
        s_script->shown.append({kind, text, preselect});
        switch (kind) {
        case Kind::Question:
        case Kind::WarningYesNo:
        case Kind::StopYesNo:
        case Kind::WarningOkCancel:
            // Only the four two-button kinds consume a queued answer; one-button kinds return true
            // and leave the queue untouched.
            return s_script->takeAnswer();
        default:
            return true;
        }
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    // `yes` is the button that makes show() return true: Yes for Yes/No boxes, Ok otherwise.
    QMessageBox::StandardButton yes = QMessageBox::Ok;
    switch (kind) {
    case Kind::Error:
        icon = QMessageBox::Critical;
        break;
    case Kind::Warning:
        icon = QMessageBox::Warning;
        break;
    case Kind::Information:
        icon = QMessageBox::Information;
        break;
    case Kind::Plain:
        break;
    case Kind::Question:
        icon = QMessageBox::Question;
        buttons = QMessageBox::Yes | QMessageBox::No;
        yes = QMessageBox::Yes;
        break;
    case Kind::WarningYesNo:
        icon = QMessageBox::Warning;
        buttons = QMessageBox::Yes | QMessageBox::No;
        yes = QMessageBox::Yes;
        break;
    case Kind::StopYesNo:
        icon = QMessageBox::Critical;
        buttons = QMessageBox::Yes | QMessageBox::No;
        yes = QMessageBox::Yes;
        break;
    case Kind::WarningOkCancel:
        icon = QMessageBox::Warning;
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        yes = QMessageBox::Ok;
        break;
    }
    QMessageBox box(icon, rt::AppTitle, elided(text), buttons, parentWidget());
    // Only two-button boxes get a default button. Preselect::No maps to Cancel when the
    // affirmative button is Ok and to No otherwise; for example, warningYesNo(text, Preselect::No)
    // preselects No.
    if (buttons != QMessageBox::Ok)
        box.setDefaultButton(
            preselect == Preselect::No ? (yes == QMessageBox::Ok ? QMessageBox::Cancel : QMessageBox::No) : yes);
    // Any result other than the affirmative button, including closing the box, yields false.
    return box.exec() == yes;
}

} // namespace

QString elided(const QString& text)
{
    const QChar ellipsis(0x2026);
    const QChar breakHere(0x200B); // a place to wrap that shows nothing
    QStringList lines = text.split(u'\n');
    // Example: a 30-line text keeps its first 25 lines and gains a 26th line that holds only the
    // ellipsis.
    const bool cut = lines.size() > MaxLines;
    if (cut)
        lines.resize(MaxLines);
    for (QString& line : lines) {
        if (line.size() > MaxLineLength) {
            // A 350-character line becomes its first 300 characters plus the ellipsis, 301 in all.
            line.truncate(MaxLineLength);
            line += ellipsis;
        }
        QString broken;
        int run = 0;
        for (const QChar c : std::as_const(line)) {
            // Whitespace resets the run. When 80 non-blank characters in a row are followed by an
            // 81st, a zero-width space goes in before it, and the run restarts at 1 with that
            // character counted. Each further 80 characters therefore get another break.
            run = c.isSpace() ? 0 : run + 1;
            if (run > 80) {
                broken += breakHere;
                run = 1;
            }
            broken += c;
        }
        line = broken;
    }
    if (cut)
        lines.append(ellipsis);
    return lines.join(u'\n');
}

void error(const QString& text)
{
    show(Kind::Error, text);
}
void warning(const QString& text)
{
    show(Kind::Warning, text);
}
void information(const QString& text)
{
    show(Kind::Information, text);
}
void plain(const QString& text)
{
    show(Kind::Plain, text);
}
bool question(const QString& text, Preselect preselect)
{
    return show(Kind::Question, text, preselect);
}
bool warningYesNo(const QString& text, Preselect preselect)
{
    return show(Kind::WarningYesNo, text, preselect);
}
bool stopYesNo(const QString& text, Preselect preselect)
{
    return show(Kind::StopYesNo, text, preselect);
}
bool warningOkCancel(const QString& text)
{
    return show(Kind::WarningOkCancel, text);
}

Script::Script() : m_previous(s_script)
{
    s_script = this;
}

Script::~Script()
{
    s_script = m_previous;
}

bool Script::takeAnswer()
{
    // An empty queue falls back to defaultAnswer, which is false unless a test changes it, so
    // unanswered questions decline.
    return m_answers.isEmpty() ? defaultAnswer : m_answers.takeFirst();
}

QStringList Script::texts() const
{
    QStringList t;
    for (const Shown& s : shown)
        t.append(s.text);
    return t;
}

int Script::count(Kind kind) const
{
    int n = 0;
    // The comparison adds 1 for each match and 0 otherwise.
    for (const Shown& s : shown)
        n += s.kind == kind;
    return n;
}

} // namespace Msg
