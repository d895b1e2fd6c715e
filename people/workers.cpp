/*
 * Builds the staff list window over PERSONS with its columns and an initial sort by first name
 * descending. listQuery rebuilds the statement from the picker mode, the search and the sort, and
 * PickStaffMember opens the same window as a picker.
 */
#include "people/workers.h"

#include "services/launchers.h"

Workers::Workers(QWidget* parent) : PersonList(false, QStringLiteral("P54"), parent)
{
    setObjectName(QStringLiteral("Workers"));
    setWindowTitle(QStringLiteral("Pracownicy i wykładowcy"));
    setColumns({
        {QStringLiteral("ID_PERSONS"), QStringLiteral("Nr"), 60},
        {QStringLiteral("PNAME"), QStringLiteral("Imię"), 160},
        {QStringLiteral("PSURNAME"), QStringLiteral("Nazwisko"), 200},
        {QStringLiteral("PFUNCTION"), QStringLiteral("Funkcja / tematyka"), 200},
        {QStringLiteral("TEL1"), QStringLiteral("Telefon"), 130},
        {QStringLiteral("MAIL1"), QStringLiteral("E-mail"), 220},
    });
    setSortable(QStringLiteral("PNAME"), Qt::DescendingOrder);
}

Workers::~Workers() = default;

ListQuery Workers::listQuery() const
{
    ListQuery q(QStringLiteral("Select * From PERSONS"));
    // In picker mode only workers are listed, otherwise instructors as well; addSearch gets no
    // prefix because the statement uses no table alias.
    q.line(pickerMode() ? QStringLiteral("Where WORKER=1") : QStringLiteral("Where (WORKER=1 or INSTRUCTOR=1)"));
    addSearch(q, {});
    q.line(orderBy());
    return q;
}

std::optional<int> PickStaffMember()
{
    return RunPersonPicker([](QWidget* parent) { return new Workers(parent); });
}
