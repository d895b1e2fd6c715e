#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableView;
class QueryModel;

// "EMail_Select": one address for the composer, taken from a customer's
// e-mail or e-invoice address, a contract's e-mail, or the persons of the
// customer (id 0: the persons linked to no customer).
class EMail_Select : public QDialog
{
    Q_OBJECT

public:
    EMail_Select(int customerId, int contractId, QWidget* parent = nullptr);
    ~EMail_Select() override;

    QString address() const { return m_address; }
    QueryModel* persons() const { return m_persons; }

    // Takes the text of a box when it is longer than 4 characters.
    void takeBox(QLineEdit* box);
    // Takes the current person's MAIL1 (also when empty) when there are persons.
    void takePerson();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load(int customerId, int contractId);

    QLineEdit* CustEmail;
    QLineEdit* CustEInvoice;
    QLineEdit* ContractEmail;
    QTableView* PersonsGrid;
    QPushButton* CloseBtn;
    QueryModel* m_persons;
    QString m_address;
};

// The picker, modal; the address taken or an empty text. The ids are texts
// holding whole numbers.
QString PickRecipient(const QString& customerId, const QString& contractId);
