#pragma once

#include "services/paneleditor.h"

#include <optional>

class QLineEdit;
class QPushButton;

// The training places window "Edycja miejsc szkoleniowych": the list of
// places with an edit panel below it. It maintains the places (opened from
// the main menu) and, in picker mode, lets another editor choose one: the
// choose button GetBtn or a double-click closes the window (accepted) with
// the current place's id as pickedId().
class Edit_TrPlaces : public PanelEditor
{
    Q_OBJECT

public:
    explicit Edit_TrPlaces(QWidget* parent = nullptr);
    ~Edit_TrPlaces() override;

protected:
    void fillPanel(bool isNew) override;
    QWidget* firstField(bool isNew) const override;
    // Refused when the name is taken (by another place).
    int store(int id) override;
    std::optional<QString> removalRefused(int id) override;
    void remove(int id) override;

private:
    QLineEdit* m_name = nullptr;
    QList<QLineEdit*> m_fields;
    QPushButton* m_exitBtn;
};

// How many training cycles, persons and devices name a place.
struct PlaceUsage
{
    int trainings = 0;
    int persons = 0;
    int devices = 0;
    bool any() const { return trainings > 0 || persons > 0 || devices > 0; }
    // "Tego miejsca szkoleniowego nie można usunąć ..." naming the counts.
    QString refusal() const;
};
PlaceUsage placeUsage(int placeId);

// The training places window for maintenance, modal.
void ShowTrainingPlaces();
