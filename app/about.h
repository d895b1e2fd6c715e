#pragma once

#include <QDialog>

// "About": the program's name, version, rights holder and contact.
class About : public QDialog
{
    Q_OBJECT

public:
    explicit About(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};
