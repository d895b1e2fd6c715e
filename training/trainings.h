#pragma once

#include "services/listwindow.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QVariant>
#include <optional>

class QComboBox;
class QLineEdit;

// The training cycle list "Zajęcia i plany zajęć", the working centre of the
// program: the cycles with their counts and sums on top, and below on three
// tabs the classes, participants and payment installments of the current
// cycle. Every change to a cycle and to its details starts here. A child
// window of the main window (permission P40), destroyed when closed.
class Trainings : public ListWindow
{
    Q_OBJECT

public:
    explicit Trainings(QWidget* parent = nullptr);
    ~Trainings() override;

    ListGrid* classes() const { return m_classes; }
    ListGrid* participants() const { return m_participants; }
    ListGrid* installments() const { return m_installments; }

    // "Dodaj uczestnika zajęć" enrols the person the participant picker
    // returns; enrolPerson() is its second half.
    void enrolPerson(int personId);

protected:
    ListQuery listQuery() const override;
    void opening() override;

private:
    void removeCycle();
    // "Eksportuj adresy e-mail" of either menu: the addresses of the current
    // cycle's participants who have not resigned.
    void exportAddresses();
    void removeClass();
    void removeParticipant();
    void removeInstallment();
    // Reloads the cycles, returns to the current one and goes to the
    // installment `id` once the installments are loaded again.
    void reloadWithInstallment(int id);

    QLineEdit* m_search;
    QComboBox* m_place;
    QComboBox* m_activity;
    QComboBox* m_mode;
    ListGrid* m_classes;
    ListGrid* m_participants;
    ListGrid* m_installments;
};

// The columns of a cycle grid; the list adds the course value and what is due
// up to today.
QVector<ColumnSpec> CycleColumns(bool withAmounts);

// An editor's group list: an empty item, then the groups of the classes of
// cycle `cycleId`.
void FillClassGroups(QComboBox* list, int cycleId);

// The statements of the three detail tabs for cycle `cycleId`.
ListQuery ClassesQuery(int cycleId);
ListQuery ParticipantsQuery(int cycleId);
ListQuery InstallmentsQuery(int cycleId);

// Filter lists shared by the cycle list and the training picker.
namespace TrainingFilters {
// "Wszystkie lokalizacje", then every place as "name - city" ordered by city;
// each item's data is the place id (none for the first).
void fillPlaces(QComboBox* list);
// "Wszystkie", then every training mode in use.
void fillModes(QComboBox* list);
// The place and mode conditions for the lists' choices; `find` is the
// search text.
void addFilters(ListQuery& query, const QString& find, const QComboBox* place, const QComboBox* mode);
} // namespace TrainingFilters

// The colour of a class row for its date against `today`: earlier silver,
// today aqua, tomorrow money green, kept also on the selected row; later
// dates and classes without a date have none.
std::optional<RowStyle> ClassDateStyle(const QVariant& date, const QDate& today);

// One participant as the address export reads it.
struct AddressRow
{
    QVariant resigned; // DATE_INTER
    QString mail;      // MAIL1
};
// The address file: one line per participant who has not resigned and has an
// address, the address ending in exactly one ";" (added unless it is there),
// lines ending in CR LF, single-byte text (Windows-1250). `count` gets the
// number of lines.
QByteArray AddressFile(const QList<AddressRow>& rows, int* count);
