/*
 * Shows addresses from three read-only boxes and a persons grid, all filled by load from the
 * database when the dialog is built. Taking an address stores it in m_address and accepts the
 * dialog; Close clears it and rejects. A box is taken with its button or by a double-click caught
 * in eventFilter. A person is taken with the button or by a double-click in the grid.
 * PickRecipient runs the dialog modally and returns the address only when it was accepted.
 */
#include "mail/email_select.h"

#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "services/launchers.h"
#include "ui/griddelegate.h"
#include "ui/icons.h"
#include "ui/messages.h"
#include "ui/querymodel.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace {

// The shortest text a box may hold to be taken.
constexpr int MinAddress = 5;

// The button's object name comes from Latin-1 text; its icon and tool tip are the same for every
// take button.
QToolButton* takeButton(QWidget* parent, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(icons::standard(QStyle::SP_DialogApplyButton));
    b->setToolTip(QStringLiteral("Pobierz adres"));
    return b;
}

// Read-only, so only addresses the database holds can be taken.
QLineEdit* box(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
}

} // namespace

EMail_Select::EMail_Select(int customerId, int contractId, QWidget* parent)
    : QDialog(parent), m_persons(new QueryModel(&DM().DB_Corvex, this))
{
    setObjectName(QStringLiteral("EMail_Select"));
    setWindowTitle(QStringLiteral("Wybierz adres e-mail"));

    CustEmail = box(this, "CustEmail");
    CustEInvoice = box(this, "CustEInvoice");
    ContractEmail = box(this, "ContractEmail");
    PersonsGrid = new QTableView(this);
    PersonsGrid->setObjectName(QStringLiteral("PersonsGrid"));
    CloseBtn = new QPushButton(QStringLiteral("Zamknij"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));

    auto* grid = new QGridLayout;
    int row = 0;
    // row is captured by reference and advanced after each box. The three boxes take rows 0 to 2,
    // and the persons grid then goes to row 3. The event filter on each edit lets a double-click
    // take it.
    const auto addBox = [&](const QString& caption, QLineEdit* edit, const char* buttonName) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(edit);
        QToolButton* take = takeButton(this, buttonName);
        connect(take, &QToolButton::clicked, this, [this, edit] { takeBox(edit); });
        edit->installEventFilter(this);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(take, row++, 2);
    };
    addBox(QStringLiteral("E-mail klienta"), CustEmail, "TakeCustEmail");
    addBox(QStringLiteral("Adres e-faktury"), CustEInvoice, "TakeCustEInvoice");
    addBox(QStringLiteral("E-mail umowy"), ContractEmail, "TakeContractEmail");
    auto* personsLabel = new QLabel(QStringLiteral("Osoby"), this);
    grid->addWidget(personsLabel, row, 0, Qt::AlignTop);
    grid->addWidget(PersonsGrid, row, 1);
    QToolButton* takePersonBtn = takeButton(this, "TakePerson");
    grid->addWidget(takePersonBtn, row, 2, Qt::AlignTop);
    // The persons row takes the extra height when the dialog grows.
    grid->setRowStretch(row, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(560, 420);

    // The persons grid shows the column names as its titles.
    m_persons->setColumns({
        {QStringLiteral("MAIL1"), QStringLiteral("MAIL1"), 170},
        {QStringLiteral("MAIL2"), QStringLiteral("MAIL2"), 170},
        {QStringLiteral("PNAME"), QStringLiteral("PNAME"), 120},
    });
    setupGrid(PersonsGrid, m_persons);

    connect(takePersonBtn, &QToolButton::clicked, this, &EMail_Select::takePerson);
    connect(PersonsGrid, &QTableView::doubleClicked, this, &EMail_Select::takePerson);
    // m_address is cleared before rejecting, so address() is empty after Close.
    connect(CloseBtn, &QPushButton::clicked, this, [this] {
        m_address.clear();
        reject();
    });

    // Called last, once every box and the persons model exist.
    load(customerId, contractId);
}

EMail_Select::~EMail_Select() = default;

// The ids go into the SQL as numbers through QString::number, so only digits reach the statement.
// Only the first row of each query is used.
void EMail_Select::load(int customerId, int contractId)
{
    db::Query q(&DM().DB_Corvex);
    try {
        q.setSql(QStringLiteral("Select EMAIL, EINVOICE  From CUSTOMER"));
        q.addLine(QStringLiteral("Where ID_CUSTOMER=") + QString::number(customerId));
        q.open();
        if (q.next()) {
            CustEmail->setText(q.asString(QStringLiteral("EMAIL")));
            CustEInvoice->setText(q.asString(QStringLiteral("EINVOICE")));
        }
        q.close();
    } catch (const db::DbError& e) {
        // A customer error is shown, but loading goes on to the contract and persons sources.
        Msg::error(e.text());
    }
    // Contracts have no table in this database: the box stays empty when the
    // statement fails, and the other sources are offered all the same.
    try {
        q.setSql(QStringLiteral("Select EMAIL From CONTRACTCPC"));
        q.addLine(QStringLiteral("Where ID_CC=") + QString::number(contractId));
        q.open();
        if (q.next())
            ContractEmail->setText(q.asString(QStringLiteral("EMAIL")));
        q.close();
    } catch (const db::DbError&) {
        // The query is closed on failure too, so q is not left open.
        q.close();
    }
    m_persons->setQuery(QStringLiteral("Select MAIL1,MAIL2,PNAME From PERSONS\nWhere ID_CUSTOMER=") +
                        QString::number(customerId));
    // Selecting the first row lets takePerson work without a click.
    if (m_persons->rowCount() > 0)
        PersonsGrid->selectRow(0);
}

bool EMail_Select::eventFilter(QObject* watched, QEvent* event)
{
    // Only double-clicks on line edits are taken. Other events, and double-clicks on anything
    // else, go on to QDialog.
    if (event->type() == QEvent::MouseButtonDblClick)
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
            takeBox(edit);
            return true;
        }
    return QDialog::eventFilter(watched, event);
}

void EMail_Select::takeBox(QLineEdit* box)
{
    // With MinAddress at 5, a 4-character text such as "a@b." is ignored and the dialog stays
    // open.
    if (box->text().size() < MinAddress)
        return;
    m_address = box->text();
    accept();
}

void EMail_Select::takePerson()
{
    if (m_persons->rowCount() == 0)
        return;
    // currentIndex gives row -1 when nothing is current, and qMax turns that into row 0.
    const int row = qMax(0, PersonsGrid->currentIndex().row());
    // MAIL1 is taken even when it is empty, and the dialog still accepts.
    m_address = m_persons->value(row, QStringLiteral("MAIL1")).toString();
    accept();
}

QString PickRecipient(const QString& customerId, const QString& contractId)
{
    // toInt gives 0 for text that is not a whole number, so such an id acts as id 0.
    EMail_Select window(customerId.trimmed().toInt(), contractId.trimmed().toInt(), launcherOwner());
    window.exec();
    // Any other ending, including Close, returns an empty text.
    return window.result() == QDialog::Accepted ? window.address() : QString();
}
