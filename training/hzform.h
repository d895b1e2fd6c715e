#pragma once

#include "services/launchers.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;

// The schedule print options "Ustawienia wydruku harmonogramu zajęć": whether
// the whole schedule or only the classes still to come is printed, which
// group, and whether the instructors' data are printed. Opened through
// AskScheduleOptions before the schedule of a cycle is printed.
class HZForm : public QDialog
{
    Q_OBJECT

public:
    explicit HZForm(QWidget* parent = nullptr);
    ~HZForm() override;

    void setCycleId(int cycleId);
    ScheduleOptions options() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void prepare();

    int m_cycleId = 0;
    QLineEdit* m_cycle; // a view of m_cycleId
    QGroupBox* m_scopeBox;
    QButtonGroup* m_scope;
    QComboBox* m_groups;
    QButtonGroup* m_instructor;
    bool m_prepared = false;
};
