#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QWidget>

namespace testsupport {

// A control of a window by object name; warns when it is missing.
template <class T> T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qWarning("no child %s", name);
    return c;
}

// Types like a user; QTest::keyClicks takes ASCII only.
inline void type(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(target, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Replaces the text of a line, memo or editable list by typing.
inline void setText(QWidget& w, const char* name, const QString& text)
{
    QWidget* c = child<QWidget>(w, name);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(c)) {
        plain->setFocus();
        plain->selectAll();
        type(plain, text);
    } else if (auto* line = qobject_cast<QLineEdit*>(c)) {
        line->setFocus();
        line->selectAll();
        if (text.isEmpty())
            QTest::keyClick(line, Qt::Key_Delete);
        type(line, text);
    } else if (auto* combo = qobject_cast<QComboBox*>(c)) {
        combo->lineEdit()->selectAll();
        if (text.isEmpty())
            QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
        type(combo->lineEdit(), text);
    }
}

inline void click(QWidget& w, const char* name)
{
    QTest::mouseClick(child<QAbstractButton>(w, name), Qt::LeftButton);
}

// A double-click on a row as a user makes it: the press that selects the row
// first.
inline void doubleClickRow(QTableView* grid, int row)
{
    const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

} // namespace testsupport
