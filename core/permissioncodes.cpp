/*
 * Holds the fixed catalogue of permission codes and derives from it the lists other code asks for.
 * Each code is "P" plus a number, paired with its group caption and a description. allCodes is the
 * single source: codesOfGroup and hasCaption scan it in order, and groupsInDisplayOrder reuses the
 * same group captions. The null and never-written lists name further numbers, split at
 * LastWrittenCode. isValidCode bounds every code to P1 through P100.
 */
#include "core/permissioncodes.h"

#include <QRegularExpression>

namespace Permissions {

namespace {

// Group captions shared by the catalogue and the display order; codesOfGroup matches them by exact
// string, so a group passed in must equal one of these texts character for character.
const QString ProgramSettings = QStringLiteral("Uprawnienia do ustawień programu");
const QString Contractors = QStringLiteral("Kontrahenci");
const QString SalesDocuments = QStringLiteral("Dokumenty sprzedaży");
const QString Trainings = QStringLiteral("Szkolenia");
const QString People = QStringLiteral("Pracownicy / wykładowcy / studenci");
const QString Devices = QStringLiteral("Urządzenia");
const QString Stock = QStringLiteral("Kartoteki magazynu");
const QString Payments = QStringLiteral("Płatności");
const QString Tasks = QStringLiteral("Zadania");

// Builds "P<from>" to "P<to>" with both ends included, e.g. range(26, 29) gives P26, P27, P28, P29
// and range(59, 59) the single P59; from greater than to gives an empty list.
QStringList range(int from, int to)
{
    QStringList codes;
    for (int i = from; i <= to; ++i)
        codes << QStringLiteral("P%1").arg(i);
    return codes;
}

} // namespace

const QList<Code>& allCodes()
{
    // Built once on first call and returned by reference, so every caller shares one list, and its
    // order is the order codesOfGroup returns. Numbers are not contiguous, e.g. P10 is followed by
    // P21. P9 and P10 have entries with a dash description, so hasCaption is true for them.
    static const QList<Code> codes = {
        {QStringLiteral("P1"), ProgramSettings, QStringLiteral("Konfiguracja połączenia z bazą danych")},
        {QStringLiteral("P2"), ProgramSettings, QStringLiteral("Edycja danych firmy i kont bankowych")},
        {QStringLiteral("P3"), ProgramSettings, QStringLiteral("Konfiguracja e-mail")},
        {QStringLiteral("P4"), ProgramSettings, QStringLiteral("Zarządzanie użytkownikami programu")},
        {QStringLiteral("P5"), ProgramSettings, QStringLiteral("Podgląd wszystkich zdarzeń programu")},
        {QStringLiteral("P6"), ProgramSettings, QStringLiteral("Podgląd historii wiersza")},
        {QStringLiteral("P7"), ProgramSettings, QStringLiteral("Edycja jednostek miar")},
        {QStringLiteral("P8"), ProgramSettings, QStringLiteral("Edycja stawek VAT")},
        {QStringLiteral("P9"), ProgramSettings, QStringLiteral("- - -")},
        {QStringLiteral("P10"), ProgramSettings, QStringLiteral("- - -")},
        {QStringLiteral("P21"), Contractors, QStringLiteral("Dodawanie kontrahentów")},
        {QStringLiteral("P22"), Contractors, QStringLiteral("Edycja kontahentów")},
        {QStringLiteral("P23"), Contractors, QStringLiteral("Usuwanie kontrahentów")},
        {QStringLiteral("P24"), Contractors, QStringLiteral("Raportowanie obrotów kontrahenta")},
        {QStringLiteral("P25"), Contractors, QStringLiteral("Eksport listy kontrahentów")},
        {QStringLiteral("P30"), SalesDocuments, QStringLiteral("Dostęp do dokumentów sprzedaży")},
        {QStringLiteral("P31"), SalesDocuments, QStringLiteral("Dodawanie dokumentów sprzedaży")},
        {QStringLiteral("P32"), SalesDocuments, QStringLiteral("Edycja dokumentów sprzedaży")},
        {QStringLiteral("P33"), SalesDocuments, QStringLiteral("Usuwanie dokumentów sprzedaży")},
        {QStringLiteral("P34"), SalesDocuments, QStringLiteral("Dodawanie spłat dokumentów sprzedaży")},
        {QStringLiteral("P35"), SalesDocuments, QStringLiteral("Edycja / Usuwanie spłat dokumentów sprzedaży")},
        {QStringLiteral("P36"), SalesDocuments, QStringLiteral("Raporty dokumentów sprzedaży")},
        {QStringLiteral("P37"), SalesDocuments, QStringLiteral("Edycja numeracji dokumentów sprzedaży")},
        {QStringLiteral("P40"), Trainings, QStringLiteral("Dostęp do szkoleń")},
        {QStringLiteral("P41"), Trainings, QStringLiteral("Dodawanie szkoleń")},
        {QStringLiteral("P42"), Trainings, QStringLiteral("Edycja szkoleń")},
        {QStringLiteral("P43"), Trainings, QStringLiteral("Usuwanie szkoleń")},
        {QStringLiteral("P44"), Trainings, QStringLiteral("Otwieranie szkoleń zamknietych")},
        {QStringLiteral("P45"), Trainings, QStringLiteral("Raporty / zestawienia szkoleń")},
        {QStringLiteral("P46"), Trainings, QStringLiteral("Dostęp do tematów szkoleń")},
        {QStringLiteral("P47"), Trainings, QStringLiteral("Dodawanie tematów szkoleń")},
        {QStringLiteral("P48"), Trainings, QStringLiteral("Edycja tematów szkoleń")},
        {QStringLiteral("P49"), Trainings, QStringLiteral("Usuwanie tematów szkoleń")},
        {QStringLiteral("P50"), People, QStringLiteral("Dostęp do listy pracowników i wykładowców")},
        {QStringLiteral("P51"), People, QStringLiteral("Dostep do listy studentów")},
        {QStringLiteral("P52"), People, QStringLiteral("Dodawanie pracowników i wykładowców")},
        {QStringLiteral("P53"), People, QStringLiteral("Edycja danych pracowników i wykładowców")},
        {QStringLiteral("P54"), People, QStringLiteral("Usuwanie pracowników i wykładowców")},
        {QStringLiteral("P55"), People, QStringLiteral("Dodawanie studentów")},
        {QStringLiteral("P56"), People, QStringLiteral("Edycja danych studentów")},
        {QStringLiteral("P57"), People, QStringLiteral("Usuwanie studentów")},
        {QStringLiteral("P58"), People, QStringLiteral("Zestawienia studentów")},
        {QStringLiteral("P60"), Devices, QStringLiteral("Dostep do urządzeń")},
        {QStringLiteral("P61"), Devices, QStringLiteral("Dodawanie urządzeń")},
        {QStringLiteral("P62"), Devices, QStringLiteral("Edycja urządzeń")},
        {QStringLiteral("P63"), Devices, QStringLiteral("Usuwanie urządzeń")},
        {QStringLiteral("P64"), Devices, QStringLiteral("Raportowanie urządzeń")},
        {QStringLiteral("P70"), Stock, QStringLiteral("Dostęp do kartotek magazynu")},
        {QStringLiteral("P71"), Stock, QStringLiteral("Dodawanie kartotek magazynu")},
        {QStringLiteral("P72"), Stock, QStringLiteral("Edycja kartotek magazynu")},
        {QStringLiteral("P73"), Stock, QStringLiteral("Usuwanie kartotek magazynu")},
        {QStringLiteral("P74"), Stock, QStringLiteral("Edycja zapasu magazynu")},
        {QStringLiteral("P75"), Stock, QStringLiteral("Analiza zukupu / sprzedaży kartoteki magazynu")},
        {QStringLiteral("P76"), Stock, QStringLiteral("Wydruk / eksport listy kartotek magazynu")},
        {QStringLiteral("P80"), Payments, QStringLiteral("Dostęp do płatności")},
        {QStringLiteral("P81"), Payments, QStringLiteral("Dodawanie płatności / rozliczanie")},
        {QStringLiteral("P82"), Payments, QStringLiteral("Edycja płatności")},
        {QStringLiteral("P83"), Payments, QStringLiteral("Usuwanie płatności")},
        {QStringLiteral("P84"), Payments, QStringLiteral("Wysyłanie przypomnień o płatności")},
        {QStringLiteral("P85"), Payments, QStringLiteral("Raport płatności")},
        {QStringLiteral("P86"), Tasks, QStringLiteral("Dostęp zadań")},
        {QStringLiteral("P87"), Tasks, QStringLiteral("Dodawanie nowych zadań")},
        {QStringLiteral("P88"), Tasks, QStringLiteral("Edycja zadań")},
        {QStringLiteral("P89"), Tasks, QStringLiteral("Usuwanie zadań")},
    };
    return codes;
}

const QStringList& groupsInDisplayOrder()
{
    // Reverse of the catalogue's group order: Tasks, holding the highest numbers, comes first and
    // ProgramSettings, holding P1 to P10, last; each of the nine groups appears once.
    static const QStringList groups = {Tasks,     Payments,       Stock,       Devices,        People,
                                       Trainings, SalesDocuments, Contractors, ProgramSettings};
    return groups;
}

QList<Code> codesOfGroup(const QString& group)
{
    // Linear scan that keeps catalogue order; a group caption that matches no entry yields an
    // empty list.
    QList<Code> codes;
    for (const Code& c : allCodes()) {
        if (c.group == group)
            codes << c;
    }
    return codes;
}

// True only for a code present in the catalogue, compared exactly and case-sensitively. So "p1"
// and "P01" give false, and so do gap numbers such as P15, even though isValidCode accepts them.
bool hasCaption(const QString& code)
{
    for (const Code& c : allCodes()) {
        if (c.code == code)
            return true;
    }
    return false;
}

const QStringList& codesWrittenAsNull()
{
    // Each range fills one gap between catalogue groups: 11–20 after P10, 26–29 after P25, 38–39
    // after P37, 59 after P58, 65–69 after P64 and 77–79 after P76. Together with allCodes this
    // covers every number from 1 to 89 exactly once. LastWrittenCode is appended as its own
    // one-element range.
    static const QStringList codes = range(11, 20) + range(26, 29) + range(38, 39) + range(59, 59) + range(65, 69) +
                                     range(77, 79) + range(LastWrittenCode, LastWrittenCode);
    return codes;
}

const QStringList& codesNeverWritten()
{
    // Every number after LastWrittenCode up to 100, the same upper bound isValidCode accepts; if
    // LastWrittenCode is 100 or more, range returns an empty list.
    static const QStringList codes = range(LastWrittenCode + 1, 100);
    return codes;
}

bool isValidCode(const QString& code)
{
    // Anchored pattern: a digit 1–9 with an optional second digit gives P1 to P99, plus the
    // literal P100. Leading zeros, P0, P101, a lower-case p and surrounding spaces are rejected.
    // The static expression is compiled once.
    static const QRegularExpression re(QStringLiteral("^P([1-9][0-9]?|100)$"));
    return re.match(code).hasMatch();
}

} // namespace Permissions
