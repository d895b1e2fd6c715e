#pragma once

#include <QDialog>
#include <optional>

class ListWindow;

// The template list "Wzorce wydruków umów, gwarancji i innych": document
// templates with their add, edit, delete, import and export buttons. In
// picker mode it also offers "Wybierz wzorzec do umowy"; choosing (button or
// double-click) closes it (accepted) with the current template's id as
// pickedId().
class Prints : public QDialog
{
    Q_OBJECT

public:
    explicit Prints(QWidget* parent = nullptr);
    ~Prints() override;

    void setPicking(bool on);
    std::optional<int> pickedId() const;
    ListWindow* list() const { return m_list; }

    // Where the window opens on a screen of `screen` size.
    static QRect placement(const QSize& screen);
    static inline const QString HelpPagePath = QStringLiteral("/jak-utworzyc-wlasny-wzor-wydruku/");

private:
    void removeTemplate();

    ListWindow* m_list;
};

// The template list for maintenance ("Wzorce dokumentów"), modal.
void ShowPrints();
