#pragma once

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;

// "  Użytkownicy programu  ": the application users, one at a time: login
// name, display name, e-mail, password and the permission codes in nine
// groups. Once somebody is logged in, only a holder of the user
// administration code may see or change anything here.
class UsersTab : public QWidget
{
    Q_OBJECT

public:
    explicit UsersTab(QWidget* parent = nullptr);
    ~UsersTab() override;

    // Reads the user list again (position 0 selected, fields cleared).
    void readList();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // True when nobody is logged in yet or the logged-in user holds the
    // administration code; otherwise shows the refusal box. Database errors
    // are thrown.
    bool mayAdminister() const;
    void setUsable(bool usable);
    // Only the first list item, nothing to edit.
    void emptyPage();
    void clearFields();
    int selectedId() const;

    void AppUsersListChange(int position);
    void PersonFindClick();
    void SaveAppUserClick();
    void DelAppUserClick();

    QComboBox* AppUsersList;
    QComboBox* AppUserId;
    QLineEdit* AppUser_USERNAME;
    QLineEdit* AppUser_FULLNAME;
    QToolButton* PersonFind;
    QLineEdit* AppUser_PASSOWRD;
    QLineEdit* AppUser_RePASSOWRD;
    QLineEdit* AppUser_EMAIL;
    QPushButton* SaveAppUser;
    QPushButton* DelAppUser;
    QList<QGroupBox*> m_groups;
    QList<QCheckBox*> m_boxes;
    // The login name loaded for the selected user: a changed name needs the
    // password typed again.
    QString m_storedLoginName;
};
