#pragma once

#include "services/listwindow.h"

class QComboBox;
class QLineEdit;
class QRadioButton;

// The task list "Zadania": the logged-in operator's private tasks and every
// shared task, filtered by status, code, owner, the person carrying it out
// and a search text, sorted by a click on a column title and painted in the
// colour of each task's status. A child window of the main window (P86),
// destroyed when closed.
class Tasks : public ListWindow
{
    Q_OBJECT

public:
    explicit Tasks(QWidget* parent = nullptr);
    ~Tasks() override;

protected:
    ListQuery listQuery() const override;
    void opening() override;

private:
    // Runs an editor launcher; a saved task may bring a new code or person
    // into the filter lists, and the list goes to it.
    void runTaskEditor(const std::function<int()>& launcher);
    // Whether the logged-in operator owns the current task (a shared task,
    // whose OPERATOR is NULL, has no owner), and its PRIVATE value.
    bool ownsCurrent() const;
    int currentPrivacy() const;
    void removeTask();
    // "Zamknij zadanie": the closed status for the current task.
    void closeTask();

    QComboBox* m_status;
    QComboBox* m_code;
    QRadioButton* m_mine;
    QRadioButton* m_all;
    QLineEdit* m_search;
    QComboBox* m_taskTo;
};

// The status code "Z": a task carrying it is closed, read-only for good.
inline const QString ClosedTaskStatus = QStringLiteral("Z");
