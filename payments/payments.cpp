/*
 * Builds the payment list window: its columns, an add and a delete command, two search fields, and
 * a person filter panel placed among the filters at the bottom. On each requery the list calls
 * listQuery, which joins payments to persons, cycles and places, adds conditions for the active
 * filters, and orders the newest payment first. The panel is both the filter's state and its
 * display. filterOnPerson stores the id and shows the panel, removePersonFilter hides it, and both
 * then requery. ShowPaymentsOfPerson checks a permission, opens or raises the window, then applies
 * the person filter.
 */
#include "payments/payments.h"

#include "db/datamodule.h"
#include "db/query.h"
#include "services/confirmations.h"
#include "services/launchers.h"
#include "services/modulewindows.h"
#include "services/permissions.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The search fields compare with columns of 250 characters.
constexpr int SearchLength = 248;

} // namespace

Payments::Payments(QWidget* parent) : ListWindow(parent)
{
    setObjectName(QStringLiteral("Payments"));
    setWindowTitle(QStringLiteral("Payments"));
    setKeyField(QStringLiteral("ID_RP"));
    using F = ColumnSpec::Format;
    // The first value of each spec names a field of the query in listQuery. Person and TrPlace are
    // computed there, TrName comes from Training, and the rest come from RePayment.
    setColumns({
        {QStringLiteral("Person"), QStringLiteral("Osoba"), 240},
        {QStringLiteral("DATE_PAYM"), QStringLiteral("Data płatności"), 110, F::Date},
        {QStringLiteral("TOTAL_IN"), QStringLiteral("Kwota"), 120, F::Money},
        {QStringLiteral("TrName"), QStringLiteral("Zajęcia"), 300},
        {QStringLiteral("TrPlace"), QStringLiteral("Miesce szkolenia"), 300},
    });

    // Only the delete command sets needsRow, so it is the one tied to a current row; adding runs
    // the payment editor without one.
    setCommands({
        ListCommand::refresh(QStringLiteral("Odśwież")),
        {.name = QStringLiteral("AddBtn"),
         .menuText = QStringLiteral("Dodaj płatność"),
         .hint = QStringLiteral("Dodaj płatność"),
         .icon = QStyle::SP_FileIcon,
         .run = [this] { runEditor([] { return EditPayment(); }); }},
        {.name = QStringLiteral("DelBtn"),
         .menuText = QStringLiteral("Usuń płatność"),
         .hint = QStringLiteral("Usuń płatność"),
         .icon = QStyle::SP_TrashIcon,
         .needsRow = true,
         .run = [this] { removePayment(); }},
    });

    setFiltersAtBottom(true);
    m_payer = addSearchField(QStringLiteral("FindStudent"), QStringLiteral("Szukaj płacącego"), 220, SearchLength);
    m_training = addSearchField(QStringLiteral("FindTraining"), QStringLiteral("Szukaj zajęcia"), 220, SearchLength);

    m_personPanel = new QWidget(this);
    m_personPanel->setObjectName(QStringLiteral("FiltrStud"));
    auto* panel = new QHBoxLayout(m_personPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    m_student = new QLineEdit(m_personPanel);
    m_student->setObjectName(QStringLiteral("Student"));
    m_student->setReadOnly(true);
    m_student->setFixedWidth(240);
    // Starts at "0" and only mirrors m_filterPersonId; listQuery never reads it.
    m_personId = new QLineEdit(QStringLiteral("0"), m_personPanel);
    m_personId->setObjectName(QStringLiteral("ID_Persons"));
    m_personId->hide();
    auto* remove = new QPushButton(QStringLiteral("Usuń filtr Uczestnika"), m_personPanel);
    remove->setObjectName(QStringLiteral("DelFiltrBtn"));
    panel->addWidget(m_student);
    panel->addWidget(m_personId);
    panel->addWidget(remove);
    // Inserted before the filter layout's last item so the panel sits after the search fields; it
    // stays hidden until filterOnPerson shows it.
    filterLayout()->insertWidget(filterLayout()->count() - 1, m_personPanel);
    m_personPanel->hide();
    connect(remove, &QPushButton::clicked, this, &Payments::removePersonFilter);
}

Payments::~Payments() = default;

bool Payments::personFilterShown() const
{
    // isHidden follows the panel's own show and hide. The answer is therefore right even before
    // the window itself is on screen, where isVisible would report false.
    return !m_personPanel->isHidden();
}

ListQuery Payments::listQuery() const
{
    ListQuery q(QStringLiteral("Select RP.*,T.TrName,(TP.PlName||' - '||TP.PlCity) as TrPlace,(P.PName||' '||"
                               "P.PSurName) as Person"));
    q.line(QStringLiteral("From RePayment RP"))
        .line(QStringLiteral("left Join Persons P on P.ID_Persons=RP.ID_Persons"))
        .line(QStringLiteral("left Join Training T on T.ID_Tr=RP.ID_Tr"))
        .line(QStringLiteral("left Join TrPlace TP on TP.ID_TrPlace=T.ID_TrPlace"))
        .line(QStringLiteral("Where Id_rp>0"));
    // Example: with the panel shown for person 17 this adds "and Rp.ID_Persons=17", whatever the
    // payer field holds.
    if (personFilterShown()) {
        // The id is the panel's own number, never typed text.
        q.line(QStringLiteral("and Rp.ID_Persons=") + QString::number(m_filterPersonId));
    } else if (!m_payer->text().isEmpty()) {
        q.line(QStringLiteral("and (upper(P.PName) Like Upper(:std) or upper(P.PSurName) Like Upper(:std))"))
            .bind(QStringLiteral("std"), ListQuery::like(m_payer->text()));
    }
    // Applies together with either branch above and matches the cycle name, the place name or the
    // place's city.
    if (!m_training->text().isEmpty())
        q.line(QStringLiteral("and (upper(TrName) Like Upper(:tris) or upper(TP.PlName) Like Upper(:tris) or "
                              "upper(TP.PlCity) Like Upper(:tris))"))
            .bind(QStringLiteral("tris"), ListQuery::like(m_training->text()));
    q.line(QStringLiteral("Order by DATE_PAYM Desc"));
    return q;
}

void Payments::removePayment()
{
    // No log entry: the payment simply goes, and its installment is open
    // again for the payer.
    deleteCurrent({}, [](int id) {
        db::Query q(&DM().DB_Corvex);
        q.setSql(QStringLiteral("Delete From RePayment Where ID_RP=") + QString::number(id));
        q.exec();
    });
}

void Payments::filterOnPerson(int personId, const QString& name)
{
    m_filterPersonId = personId;
    m_personId->setText(QString::number(personId));
    m_student->setText(name);
    // The id is stored and the panel shown before the requery, because listQuery decides on the
    // panel's state and reads the stored id.
    m_personPanel->show();
    requery();
}

void Payments::removePersonFilter()
{
    // m_filterPersonId keeps its old value but goes unused while the panel is hidden; a filled
    // payer search applies again.
    m_personPanel->hide();
    requery();
}

Payments* ShowPayments()
{
    // qobject_cast gives null when the window under this key is not a Payments, so callers must
    // check the result.
    return qobject_cast<Payments*>(ShowModuleWindow(
        Payments::windowKey(), [] { return new Payments; }, true));
}

void ShowPaymentsOfPerson(int personId, const QString& personName)
{
    // Without the permission the user gets the no-permission message and no window opens.
    if (!HasPermission(QStringLiteral("P80"))) {
        ShowNoPermission();
        return;
    }
    // A null window leaves the filter unapplied and nothing else happens.
    if (Payments* list = ShowPayments())
        list->filterOnPerson(personId, personName);
}
