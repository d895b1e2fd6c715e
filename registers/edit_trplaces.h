#pragma once

#include <QDialog>
#include <optional>

class ListWindow;
class QLineEdit;
class QPushButton;
class QWidget;

// The training places window "Edycja miejsc szkoleniowych": the list of
// places with an edit panel below it. It maintains the places (opened from
// the main menu) and, in picker mode, lets another editor choose one.
class Edit_TrPlaces : public QDialog
{
    Q_OBJECT

public:
    explicit Edit_TrPlaces(QWidget* parent = nullptr);
    ~Edit_TrPlaces() override;

    // Shows the choose button GetBtn; choosing or a double-click closes the
    // window (accepted) with the current place's id as pickedId().
    void setPicking(bool on);
    std::optional<int> pickedId() const;
    ListWindow* list() const { return m_list; }
    bool editing() const;

    void AddBtnClick();
    void EditBtnClick();
    void DelBtnClick();
    void CancelBtnClick();
    // Saves the edit panel; false when the name is taken or the database
    // refused (the panel stays open).
    bool save();

private:
    void showPanel(bool isNew);
    void hidePanel();

    ListWindow* m_list;
    QWidget* m_panel;
    QLineEdit* m_name = nullptr;
    QList<QLineEdit*> m_fields;
    QPushButton* m_saveBtn;
    QPushButton* m_cancelBtn;
    QPushButton* m_exitBtn;
    bool m_newPlace = false;
    int m_editId = 0;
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
