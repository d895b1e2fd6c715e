#pragma once

#include "services/listwindow.h"

class QLineEdit;
class QPushButton;

// The payment list "Payments": every payment received, newest first, with
// the payer, the cycle and its place. Payments are added through the payment
// editor and deleted here; they are never edited. Two search fields and the
// person filter panel narrow the list; while the panel is shown it replaces
// the payer search.
class Payments : public ListWindow
{
    Q_OBJECT

public:
    // The key of the window among the main window's module windows.
    static QString windowKey() { return QStringLiteral("Payments"); }

    explicit Payments(QWidget* parent = nullptr);
    ~Payments() override;

    // Shows only the payments of `personId` (named `name` in the panel).
    void filterOnPerson(int personId, const QString& name);
    // "Usuń filtr Uczestnika": the whole list again.
    void removePersonFilter();
    bool personFilterShown() const;

protected:
    ListQuery listQuery() const override;

private:
    // Deletes the current payment; no log entry.
    void removePayment();

    QLineEdit* m_payer = nullptr;
    QLineEdit* m_training = nullptr;
    QWidget* m_personPanel = nullptr;
    QLineEdit* m_student = nullptr;
    int m_filterPersonId = 0;
    QLineEdit* m_personId = nullptr; // a view of m_filterPersonId
};

// Opens the payment list as a module window of the main window, or brings it
// forward when it is open; closing it only minimises it.
Payments* ShowPayments();
