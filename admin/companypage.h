#pragma once

#include "services/recordeditor.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// "  Edycja danych firmy  ": the one COMPANY row that describes the user's
// own company (names, address, contact data, tax identifiers, default
// currency, footers, personal-data consent texts, logo). The row is read each
// time the page is shown and created by the first save. Once somebody is
// logged in, only a holder of the company-data code may see or change it.
class CompanyPage : public QWidget
{
    Q_OBJECT

public:
    explicit CompanyPage(QWidget* parent = nullptr);
    ~CompanyPage() override;

    // The address line of documents: street, house number and, when there is
    // one, "/" and the apartment number.
    static QString addressLine(const QString& street, const QString& houseNr, const QString& apartNr);

    // Reads the currencies and the company row into the fields. False when
    // the user may not see the page or the database failed (the user has
    // been told).
    bool readCompany();
    // "Zapisz": checks the short name, creates the row when there is none and
    // writes every field. False when nothing was saved.
    bool save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void declareFields();
    void setUsable(bool usable);
    void rewriteAddress();
    void applyConsentSwitches();
    void showLogoPreview();
    void chooseLogo();

    QLineEdit* ShortName;
    QLineEdit* Logo_path;
    QPushButton* BitBtn2;
    QLabel* LogoPreview;
    QPushButton* BitBtn11;
    QTabWidget* SubPages;

    QPlainTextEdit* FullName;
    QLineEdit* Street;
    QLineEdit* HouseNr;
    QLineEdit* ApartNr;
    QLineEdit* Address;
    QLineEdit* ZIP;
    QLineEdit* City;
    QLineEdit* IssuePlace;
    QLineEdit* Province;
    QLineEdit* District;
    QLineEdit* Community;
    QLineEdit* Phone;
    QLineEdit* Fax;
    QLineEdit* Email;
    QLineEdit* Www;

    QLineEdit* TAXNR;
    QLineEdit* Regon;
    QLineEdit* TaxOffice;
    QLineEdit* TaxOfficeNr;
    QCheckBox* ISVAT;
    QCheckBox* Personal;
    QLineEdit* OwnerName;
    QLineEdit* OwnerSurname;
    QDateEdit* BirthDate;
    QComboBox* Curr_Symbol;
    QLineEdit* Footer1;
    QLineEdit* Footer2;
    QLineEdit* BDO;

    QCheckBox* RODO1OFF;
    QCheckBox* RODO1OWN;
    QPlainTextEdit* Rodo1;
    QCheckBox* RODO1OWNADD;
    QCheckBox* RODO2OFF;
    QCheckBox* RODO2OWN;
    QPlainTextEdit* Rodo2;

    FieldBinder m_fields;
};
