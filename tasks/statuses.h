#pragma once

#include "services/paneleditor.h"

#include <QColor>
#include <QVariant>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// A stored row colour: red in the low byte, then green, then blue. Values
// not above 0 (NULL included) mean no colour.
std::optional<QColor> statusColour(const QVariant& stored);
int colourValue(const QColor& colour);

// Fills a status choice: "Wszystkie" and then "code - name" of every status
// by name. Each entry carries its code as item data ("%" for "Wszystkie"),
// the hidden twin of what the list shows. An entry chosen before stays
// chosen while it is offered. Database errors are thrown.
void fillStatusChoices(QComboBox* list);

// The status dialog "Definicja stanów zlecenia": the task statuses, each row
// on its own colour, with an edit panel for a new or the current status. A
// save is refused when the code is taken.
class Statuses : public PanelEditor
{
    Q_OBJECT

public:
    explicit Statuses(QWidget* parent = nullptr);
    ~Statuses() override;

    // The colour the sample shows, as "Wybierz" sets it.
    void setSampleColour(const QColor& colour);
    QColor sampleColour() const { return m_colour; }

protected:
    void fillPanel(bool isNew) override;
    QWidget* firstField(bool isNew) const override;
    int store(int id) override;
    std::optional<QString> removalRefused(int id) override;
    void remove(int id) override;

private:
    void chooseColour();
    void updateSample();

    QLineEdit* m_code;
    QLineEdit* m_name;
    QCheckBox* m_colourBox;
    QFrame* m_sample;
    QPushButton* m_chooseBtn;
    QCheckBox* m_notifyBox;
    QPlainTextEdit* m_info;
    QCheckBox* m_closedBox;
    QColor m_colour;
};

// The status dialog, modal.
void ShowTaskStatuses();
