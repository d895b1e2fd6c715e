#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPrinter;
class QPrintPreviewWidget;
class QComboBox;

namespace report {

class Report;

// The modal print preview "Podgląd wydruku": page navigation, zoom, print
// (through the printer dialog), page setup, save as PDF and text search.
class ReportPreview : public QDialog
{
    Q_OBJECT

public:
    ReportPreview(const Report& report, QWidget* parent = nullptr);
    ~ReportPreview() override;

    int currentPage() const; // 1-based
    int pageCount() const;
    void goToPage(int page); // 1-based
    // Finds the next occurrence of the search field's text; false when none
    // follows (the search starts again from the first page next time).
    bool findNext();
    // Asks for a PDF file name (proposing the report's file name) and writes it.
    void savePdf();
    void printReport();
    void pageSetup();

    // The name the PDF save proposes (made safe by the caller).
    void setProposedFileName(const QString& name) { m_proposed = name; }

private:
    void paint(QPrinter* printer);
    void updatePageLabel();

    const Report& m_report;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget* m_view;
    QLabel* m_pageLabel;
    QLineEdit* m_find;
    QComboBox* m_zoom;
    QString m_proposed;
    int m_hitPage = -1;
    int m_hitItem = -1;
    QRectF m_hitRect;
};

// Shows `report` in the preview modally.
void showPreview(const Report& report, const QString& proposedFileName, QWidget* parent = nullptr);

// The printer dialog, then the report on the chosen printer; false when the
// user cancelled.
bool printWithDialog(const Report& report, QWidget* parent = nullptr);

} // namespace report
