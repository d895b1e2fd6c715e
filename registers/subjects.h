#pragma once

#include "services/listwindow.h"

// The subject list "Tematy zajęć": every training subject with its
// instructor, hours and device type. It lives as a child window of the main
// window until the program ends (closing only minimises it).
class Subjects : public ListWindow
{
    Q_OBJECT

public:
    explicit Subjects(QWidget* parent = nullptr);

private:
    void removeSubject();
};
