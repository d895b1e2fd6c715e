#pragma once

#include "people/personlist.h"

// The staff list "Pracownicy i wykładowcy": the persons ticked as worker or
// instructor. A child window of the main window (P50), or the staff picker
// (PickStaffMember), which lists workers only.
class Workers : public PersonList
{
    Q_OBJECT

public:
    explicit Workers(QWidget* parent = nullptr);
    ~Workers() override;

protected:
    ListQuery listQuery() const override;
};
