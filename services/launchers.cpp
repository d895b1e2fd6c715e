/*
 * Opens record editors and picker windows modally over the active window, and reads or writes
 * named child fields of an editor. RunRecordEditor tests the add or edit permission, creates the
 * dialog and, for an existing record, takes a record lock that it releases only after the dialog
 * is destroyed. The pickers create or receive a window, show it through ShowPicker and then ask a
 * callback for the picked id. ShowPicker runs exec() for a dialog and a local event loop for any
 * other widget. QPointer guards notice a window that deleted itself while shown, so it is neither
 * read nor deleted again.
 */
#include "services/launchers.h"

#include "db/dberror.h"
#include "services/confirmations.h"
#include "services/listwindow.h"
#include "services/locks.h"
#include "services/permissions.h"
#include "ui/messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>
#include <QVariant>

namespace {

// Returns null and logs a warning both for a null editor and for a name no child carries; the
// helpers below then skip the write or yield an empty string.
QWidget* findField(const QWidget* editor, const QString& name)
{
    QWidget* w = editor ? editor->findChild<QWidget*>(name) : nullptr;
    if (!w)
        qWarning("editor field %s not found", qPrintable(name));
    return w;
}

void centreOn(QWidget* window, QWidget* owner)
{
    // Sizing first makes frameGeometry hold the final size. Example: a 1920x1080 area at the
    // origin has centre (959,539), and a 400x300 frame gets its top-left at (760,390).
    window->adjustSize();
    QRect area = owner ? owner->frameGeometry() : QRect();
    // Without an owner the rectangle is invalid and the primary screen's available area is used;
    // with no screen the window keeps its position.
    if (!area.isValid()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        area = screen->availableGeometry();
    }
    QRect r = window->frameGeometry();
    r.moveCenter(area.center());
    window->move(r.topLeft());
}

// Runs a modal event loop until the window hides or is destroyed.
void execModal(QWidget* window)
{
    // A dialog runs its own modal loop, and its result is read from it afterwards.
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        dialog->exec();
        return;
    }
    class HideWatcher : public QObject
    {
    public:
        explicit HideWatcher(QEventLoop* loop) : m_loop(loop) {}
        // Returns false so the window still processes the hide; the filter only ends the loop.
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Hide)
                m_loop->quit();
            return false;
        }

    private:
        QEventLoop* m_loop;
    };
    QEventLoop loop;
    HideWatcher watcher(&loop);
    // The window may be destroyed while the loop runs; the destroyed connection ends the loop
    // then, and the guard keeps the filter removal off a deleted object.
    QPointer<QWidget> guard(window);
    window->installEventFilter(&watcher);
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    loop.exec();
    // The watcher lives on this stack frame, so it must leave the window's filters before
    // returning.
    if (guard)
        guard->removeEventFilter(&watcher);
}

} // namespace

QWidget* launcherOwner()
{
    // An editor opened from inside a modal window is parented to that window; with no active
    // window at all the result is null.
    if (QWidget* w = QApplication::activeModalWidget())
        return w;
    return QApplication::activeWindow();
}

void setEditorField(QWidget* editor, const QString& name, const QString& text)
{
    if (QWidget* w = findField(editor, name))
        w->setProperty("text", text);
}

QString editorField(const QWidget* editor, const QString& name)
{
    const QWidget* w = findField(editor, name);
    return w ? w->property("text").toString() : QString();
}

void tickEditorBox(QWidget* editor, const QString& name, bool ticked)
{
    // A missing widget, or one that is not a button, is ignored.
    if (auto* box = qobject_cast<QAbstractButton*>(findField(editor, name)))
        box->setChecked(ticked);
}

int RunRecordEditor(const EditorSpec& spec, bool isNew, int id, const EditorFactory& create,
                    const EditorPreparer& prepare)
{
    try {
        // An empty code skips the permission test.
        const QString& code = isNew ? spec.addCode : spec.editCode;
        if (!code.isEmpty() && !HasPermission(code)) {
            ShowNoPermission();
            return 0;
        }
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        return 0;
    }

    std::unique_ptr<QDialog> editor(create(launcherOwner()));
    auto* launched = dynamic_cast<LaunchedEditor*>(editor.get());
    Q_ASSERT(launched);
    bool locked = false;
    if (isNew) {
        launched->setNew(true);
        if (spec.newFromExisting && id > 0)
            launched->setRecordId(id);
    } else if (spec.lockTable.isEmpty()) {
        launched->setRecordId(id);
    } else {
        try {
            locked = AcquireLock(id, spec.lockTable);
        } catch (const db::DbError& e) {
            Msg::error(e.text());
            return 0;
        }
        launched->setRecordId(id);
        // When AcquireLock returns false the record opens without its save button.
        if (QWidget* save = findField(editor.get(), QStringLiteral("SaveBtn")))
            save->setVisible(locked);
    }
    if (prepare)
        prepare(*editor);

    // Tracks an editor that deletes itself when it is closed.
    QPointer<QDialog> guard(editor.get());
    const bool saved = editor->exec() == QDialog::Accepted;
    int result = 0;
    // The id is read only from an editor that still exists and was accepted.
    if (guard && saved)
        result = launched->recordId();
    // Releasing the pointer keeps unique_ptr from deleting the object a second time.
    if (!guard)
        (void)editor.release(); // deleted on close by the editor itself
    // The editor is destroyed before its lock is released.
    editor.reset();
    if (locked)
        ReleaseLock(id, spec.lockTable);
    return result;
}

std::optional<int> ShowPicker(QWidget* window, const PickedId& picked)
{
    auto* dialog = qobject_cast<QDialog*>(window);
    if (!dialog) {
        // A child widget becomes a top-level window so that it can be shown and centred on its
        // own.
        window->setWindowFlag(Qt::Window, true);
        centreOn(window, window->parentWidget());
    }
    QPointer<QWidget> guard(window);
    execModal(window);
    // A destroyed window, or a dialog that was not accepted, picks nothing, and `picked` is not
    // called.
    if (!guard || (dialog && dialog->result() != QDialog::Accepted))
        return std::nullopt;
    const std::optional<int> id = picked();
    if (!id || *id <= 0)
        return std::nullopt;
    return id;
}

std::optional<int> RunPicker(const std::function<QWidget*(QWidget* parent)>& create,
                             const std::function<std::optional<int>(QWidget&)>& picked,
                             const std::function<void(QWidget&)>& prepare)
{
    QPointer<QWidget> window(create(launcherOwner()));
    if (prepare)
        prepare(*window);
    // The callback reads the guard by reference and runs only after ShowPicker has checked that
    // the window still exists.
    const std::optional<int> result = ShowPicker(window, [&] { return picked(*window); });
    // After the window deleted itself, data() is null and the delete does nothing.
    delete window.data();
    return result;
}

std::optional<int> RunPersonPicker(const std::function<QWidget*(QWidget* parent)>& create)
{
    QPointer<QWidget> window(create(launcherOwner()));
    auto* list = dynamic_cast<PickerWindow*>(window.data());
    Q_ASSERT(list);
    // The list must outlive its close so that pickResult can be read afterwards.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->hide();
    if (list)
        list->setPicking(true);
    const std::optional<int> result =
        ShowPicker(window, [list]() -> std::optional<int> { return list ? list->pickResult() : std::nullopt; });
    delete window.data();
    return result;
}
