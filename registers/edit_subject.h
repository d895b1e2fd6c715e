#pragma once

#include <QDialog>

class DigitsEdit;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The subject editor "Edycja tematu szkolenia", opened through EditSubject.
// A new subject has NewPos ticked; an existing one comes with its id in the
// hidden field ID_Sub. The instructor list keeps each instructor's PERSONS id
// as the hidden id of its entry (0 for the empty entry).
class Edit_Subject : public QDialog
{
    Q_OBJECT

public:
    explicit Edit_Subject(QWidget* parent = nullptr);
    ~Edit_Subject() override;

    // Saves as "Zapisz" does: false when the user answered No to the
    // duplicate-name question or the database refused (the editor stays open).
    bool save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillLists();
    void load(int id);
    void SaveBtnClick();

    QCheckBox* m_newPos;
    QLineEdit* m_id;
    QLineEdit* m_name;
    DigitsEdit* m_hours;
    QPlainTextEdit* m_description;
    QComboBox* m_trainer;
    QComboBox* m_deviceType;
    DigitsEdit* m_devices;
    QCheckBox* m_devLimit;
    QPushButton* m_saveBtn;
    QPushButton* m_cancelBtn;
    bool m_opened = false;
};
