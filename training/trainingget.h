#pragma once

#include <QDialog>

class ListWindow;
class QLineEdit;
class TrainingChoice;

// The training picker "Wybierz zajęcia . . .": the cycles that have not ended
// and in which a given person is not enrolled, filtered by text, place and
// mode. "Get" or a double-click picks the current cycle; "Exit" or Esc
// leaves without one. Opened through PickTraining.
class TrainingGet : public QDialog
{
    Q_OBJECT

public:
    explicit TrainingGet(QWidget* parent = nullptr);
    ~TrainingGet() override;

    void setPersonId(int personId);
    int personId() const;
    ListWindow* list() const;
    // The current cycle's id, 0 when the list is empty.
    int currentId() const;

private:
    TrainingChoice* m_list;
    QLineEdit* m_person;
};
