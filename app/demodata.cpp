/*
 * Fills an empty database with generated demo data for a training office and runs this as a
 * command-line command. runDemoDataCommand checks the scale, creates a missing local file with the
 * schema and refuses a database that already holds persons or cycles. It then calls generate(),
 * which runs Generator inside one transaction and grants every permission to the listed users.
 * Generator writes table after table in a fixed order, later tables drawing on lists the earlier
 * ones filled (names, enrolments, installments). All bulk rows go through Inserter, which batches
 * them into execute-block statements. A fixed seed makes the same counts and date give the same
 * data.
 */
#include "app/demodata.h"

#include "admin/useraccounts.h"
#include "core/clock.h"
#include "core/exitcodes.h"
#include "core/permissioncodes.h"
#include "core/permissiontext.h"
#include "db/dberror.h"
#include "db/decimal.h"
#include "db/query.h"
#include "db/schema/schemacli.h"
#include "db/schema/schemadefs.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextStream>
#include <QVariantList>
#include <cmath>
#include <exception>

namespace demodata {

namespace {

const char* const MaleNames[] = {"Jan",      "Piotr",   "Krzysztof", "Andrzej", "Tomasz",  "Paweł",
                                 "Michał",   "Marcin",  "Grzegorz",  "Józef",   "Łukasz",  "Adam",
                                 "Zbigniew", "Jerzy",   "Tadeusz",   "Mateusz", "Dariusz", "Mariusz",
                                 "Wojciech", "Ryszard", "Jakub",     "Henryk",  "Robert",  "Kamil"};
const char* const FemaleNames[] = {"Anna",       "Maria",    "Katarzyna", "Małgorzata", "Agnieszka", "Barbara",
                                   "Ewa",        "Krystyna", "Elżbieta",  "Magdalena",  "Joanna",    "Zofia",
                                   "Aleksandra", "Monika",   "Teresa",    "Danuta",     "Natalia",   "Karolina",
                                   "Marta",      "Beata",    "Dorota",    "Halina",     "Jadwiga",   "Julia"};
// Surnames that change their ending with the gender (-ski / -ska) and those
// that do not.
const char* const GenderedSurnames[] = {"Kowalsk",      "Wiśniewsk",  "Wójcik",   "Lewandowsk", "Kamińsk",  "Zielińsk",
                                        "Szymańsk",     "Woźniak",    "Dąbrowsk", "Kozłowsk",   "Jankowsk", "Mazur",
                                        "Wojciechowsk", "Kwiatkowsk", "Krawczyk", "Piotrowsk",  "Grabowsk", "Nowakowsk",
                                        "Pawłowsk",     "Michalsk",   "Nowick",   "Adamczyk",   "Dudek",    "Zając"};
// Each city comes with the first three characters of its postal codes; zip() adds the last three
// digits.
const char* const Cities[][2] = {
    {"Warszawa", "00-"}, {"Kraków", "30-"},   {"Łódź", "90-"},        {"Wrocław", "50-"}, {"Poznań", "60-"},
    {"Gdańsk", "80-"},   {"Szczecin", "70-"}, {"Bydgoszcz", "85-"},   {"Lublin", "20-"},  {"Białystok", "15-"},
    {"Katowice", "40-"}, {"Gdynia", "81-"},   {"Częstochowa", "42-"}, {"Radom", "26-"},   {"Toruń", "87-"},
    {"Kielce", "25-"},   {"Rzeszów", "35-"},  {"Gliwice", "44-"},     {"Olsztyn", "10-"}, {"Opole", "45-"}};
const char* const Streets[] = {"Długa",        "Krótka",       "Polna",         "Leśna",       "Słoneczna",
                               "Ogrodowa",     "Lipowa",       "Kościuszki",    "Mickiewicza", "Szkolna",
                               "Kwiatowa",     "Sienkiewicza", "Zielona",       "Brzozowa",    "Łąkowa",
                               "Piłsudskiego", "3 Maja",       "Jana Pawła II", "Kolejowa",    "Wiejska"};
const char* const Subjects[] = {"Bezpieczeństwo i higiena pracy",
                                "Pierwsza pomoc przedlekarska",
                                "Obsługa wózków widłowych",
                                "Obsługa koparko-ładowarki",
                                "Arkusz kalkulacyjny - podstawy",
                                "Arkusz kalkulacyjny dla zaawansowanych",
                                "Podstawy rachunkowości",
                                "Kadry i płace",
                                "Język angielski w biznesie",
                                "Język niemiecki - poziom A2",
                                "Prawo pracy",
                                "Obsługa klienta",
                                "Techniki sprzedaży",
                                "Spawanie metodą MAG",
                                "Uprawnienia elektryczne SEP",
                                "Obsługa suwnic",
                                "Projektowanie graficzne",
                                "Marketing internetowy",
                                "Zarządzanie projektami",
                                "Komunikacja interpersonalna",
                                "Ochrona danych osobowych",
                                "Podstawy programowania",
                                "Grafika komputerowa",
                                "Logistyka i magazynowanie",
                                "Prawo jazdy kat. C - teoria",
                                "Prawo jazdy kat. C - praktyka",
                                "Florystyka",
                                "Kosmetyka",
                                "Fryzjerstwo",
                                "Opiekun osoby starszej"};
const char* const Courses[] = {"Kurs operatora wózka widłowego",
                               "Kurs kadrowo-płacowy",
                               "Kurs pierwszej pomocy",
                               "Kurs spawacza",
                               "Kurs komputerowy",
                               "Kurs języka angielskiego",
                               "Kurs księgowości",
                               "Kurs obsługi koparki",
                               "Kurs florystyczny",
                               "Kurs opiekuna osoby starszej",
                               "Kurs grafiki komputerowej",
                               "Kurs marketingu",
                               "Kurs elektryka SEP",
                               "Kurs kierowcy kat. C",
                               "Kurs sprzedawcy"};
const char* const Modes[] = {"Stacjonarny", "Zaoczny", "Weekendowy", "Online"};
// Each entry is type, brand and model, in that order.
const char* const Devices[][3] = {{"Laptop", "Dell", "Latitude 5520"},
                                  {"Laptop", "Lenovo", "ThinkPad E15"},
                                  {"Projektor", "Epson", "EB-X49"},
                                  {"Projektor", "BenQ", "MW560"},
                                  {"Wózek widłowy", "Toyota", "Traigo 48"},
                                  {"Wózek widłowy", "Linde", "E20"},
                                  {"Koparko-ładowarka", "JCB", "3CX"},
                                  {"Spawarka", "Kemppi", "Minarc 220"},
                                  {"Fantom", "Ambu", "Man W"},
                                  {"Tablica interaktywna", "Smart", "SBM680"},
                                  {"Drukarka", "Brother", "HL-L2350"}};
const char* const TaskSubjects[] = {"Zadzwonić do uczestnika w sprawie zaległej raty",
                                    "Przygotować umowy dla nowej grupy",
                                    "Zarezerwować salę na zajęcia praktyczne",
                                    "Wysłać przypomnienie o płatności",
                                    "Zamówić materiały szkoleniowe",
                                    "Sprawdzić listę obecności",
                                    "Przygotować zaświadczenia ukończenia kursu",
                                    "Uzgodnić termin egzaminu",
                                    "Serwis projektora",
                                    "Rozliczyć godziny instruktorów"};
const char* const LogTables[][2] = {
    {"PERSONS", "Dodano osobę"},      {"PERSONS", "Edycja danych osoby"}, {"TRAINING", "Dodano cykl szkoleniowy"},
    {"TRSUB", "Dodano zajęcia"},      {"TRSTUD", "Dodano uczestnika"},    {"TRPAY", "Dodano ratę płatności"},
    {"REPAYMENT", "Dodano płatność"}, {"DEVICE", "Edycja urządzenia"}};
const char* const Operators[] = {"kestr", "anowak", "mwisniewska", "pzielinski", "kdudek"};
// The first three tasks take these codes in this order; tasks() adds the status 'W' itself.
const char* const Statuses[] = {"O", "C", "W"};

// The array's length as an int, to match the int bounds of the random helpers.
template <typename T, size_t N> constexpr int count(const T (&)[N])
{
    return int(N);
}

// Latin letters only, for e-mail addresses.
QString ascii(const QString& text)
{
    // Parallel strings: the letter at position i in `from` becomes the one at i in `to`. Anything
    // that is then not a letter or digit is dropped and the rest is lowercased, so 'Łukasz' gives
    // 'lukasz'.
    static const QString from = QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
    static const QString to = QStringLiteral("acelnoszzACELNOSZZ");
    QString out;
    for (QChar c : text) {
        const qsizetype i = from.indexOf(c);
        const QChar a = i >= 0 ? to.at(i) : c;
        if (a.isLetterOrNumber())
            out += a.toLower();
    }
    return out;
}

// Inserts the rows of one table in blocks: one EXECUTE BLOCK with the
// values of many rows as its parameters, prepared once and run for every
// full block, so that a row costs no round trip to the server of its own.
class Inserter
{
public:
    Inserter(db::Database& base, const QString& table, const QStringList& columns)
        : m_base(base), m_q(&base), m_table(table), m_columns(columns)
    {
        // Column types come from the table's schema definition; a table or column the schema does
        // not know trips the asserts.
        const schema::TableDef* def = schema::table(table);
        Q_ASSERT(def);
        QHash<QString, QString> types;
        for (const schema::Column& c : def->parsedColumns())
            types.insert(c.name.toUpper(), c.type);
        int rowBytes = 0;
        for (const QString& c : columns) {
            QString type = types.value(c.toUpper());
            Q_ASSERT(!type.isEmpty());
            // The generated texts are short; a narrow parameter keeps the
            // block's message small.
            if (type.startsWith(u"VARCHAR"_qs)) {
                // mid(8) skips 'VARCHAR(' and chopped(1) drops ')', leaving the declared length.
                // VARCHAR(250) becomes VARCHAR(120), while VARCHAR(40) stays at 40. The character
                // set is always UTF8.
                type = QStringLiteral("VARCHAR(%1) CHARACTER SET UTF8").arg(qMin(120, type.mid(8).chopped(1).toInt()));
                // Each text column is budgeted at the 120-character cap, 4 bytes per character
                // plus 2 for the length, whatever its own length; any other type counts 8 bytes.
                rowBytes += 120 * 4 + 2;
            } else {
                rowBytes += 8;
            }
            m_types << type;
        }
        // The statement text of a block stays well under the server's limit
        // of 64 KB, and so does its message.
        const int rowText = int(columns.join(u',').size()) + int(columns.size()) * 48 + table.size() + 40;
        // Rows per block: the smaller of the text budget and the message budget, at least 1 and at
        // most 100. With five text and three other columns, rowBytes = 5 × 482 + 3 × 8 = 2434, so
        // the message allows 48000 / 2434 = 19 rows.
        m_rowsPerBlock = qBound(1, qMin(50000 / rowText, 48000 / rowBytes), 100);
    }
    // The last rows go in when the inserter ends, unless it ends because
    // something failed.
    ~Inserter() noexcept(false)
    {
        // A flush while an exception unwinds could throw out of the destructor, and C++ then ends
        // the program. So pending rows are dropped in that case.
        if (std::uncaught_exceptions() == 0)
            flush();
    }

    void row(const QVariantList& values)
    {
        Q_ASSERT(values.size() == m_columns.size());
        m_pending << values;
        // A full block goes out at once; a partial block waits for more rows or for the
        // destructor.
        if (m_pending.size() >= m_rowsPerBlock)
            flush();
    }

    void flush()
    {
        if (m_pending.isEmpty())
            return;
        const int rows = int(m_pending.size());
        // The statement depends only on the row count. All full blocks share one prepared text,
        // and the last, shorter block prepares a second.
        if (rows != m_preparedRows) {
            m_q.setSql(blockSql(rows));
            m_preparedRows = rows;
        }
        int n = 0;
        // Parameters are numbered row by row and column by column (a0, a1, …), the same order
        // blockSql declares them in.
        for (const QVariantList& r : std::as_const(m_pending))
            for (const QVariant& v : r)
                m_q.bind(u'a' + QString::number(n++), v);
        m_q.exec();
        m_pending.clear();
    }

private:
    QString blockSql(int rows) const
    {
        QStringList params, inserts;
        int n = 0;
        for (int r = 0; r < rows; ++r) {
            QStringList names;
            for (int c = 0; c < m_columns.size(); ++c, ++n) {
                // For 2 rows of 2 columns, the rows use a0,a1 and a2,a3. Each parameter is
                // declared with its column's type and takes the value bound under its name, and
                // each row becomes its own insert inside the block.
                params << QStringLiteral("a%1 %2 = :a%1").arg(n).arg(m_types.at(c));
                names << QStringLiteral(":a%1").arg(n);
            }
            inserts
                << QStringLiteral("insert into %1(%2)values(%3);").arg(m_table, m_columns.join(u','), names.join(u','));
        }
        return QStringLiteral("execute block(") + params.join(u',') + QStringLiteral(")as begin\n") +
               inserts.join(u'\n') + QStringLiteral("\nend");
    }

    db::Database& m_base;
    db::Query m_q;
    QString m_table;
    QStringList m_columns;
    QStringList m_types;
    int m_rowsPerBlock = 1;
    int m_preparedRows = 0;
    QList<QVariantList> m_pending;
};

class Generator
{
public:
    Generator(db::Database& base, const Counts& c, const std::function<void(const QString&)>& progress)
        : m_base(base), m_c(c), m_progress(progress), m_today(rt::today())
    {}

    // The order matters. persons() fills the names that subjects() and cycles() use. cycles()
    // fills the enrolments and installments that payments() reads. generators() comes last so that
    // it sees every key written.
    void run()
    {
        m_timer.start();
        places();
        persons();
        subjects();
        devices();
        cycles();
        payments();
        tasks();
        certificateTemplate();
        log();
        generators();
    }

private:
    // Uniform in 0..bound−1. A bound of zero or less gives 0, so an empty count never reaches
    // QRandomGenerator::bounded.
    int rnd(int bound) { return bound <= 0 ? 0 : int(m_rng.bounded(bound)); }
    bool chance(int percent) { return rnd(100) < percent; }
    template <typename T, size_t N> QString pick(const T (&list)[N]) { return QString::fromUtf8(list[rnd(int(N))]); }

    // Times are seconds since run() started, so each line shows the running total, not the step's
    // own time.
    void done(const QString& what, int rows)
    {
        if (m_progress)
            m_progress(QStringLiteral("%1: %2 (%3 s)").arg(what).arg(rows).arg(m_timer.elapsed() / 1000.0, 0, 'f', 1));
    }

    QString phone()
    {
        static const char* const prefixes[] = {"501", "502", "601", "602", "693", "721", "788", "512", "660", "885"};
        return QStringLiteral("+48 %1 %2 %3")
            .arg(QString::fromLatin1(prefixes[rnd(10)]))
            .arg(rnd(1000), 3, 10, QLatin1Char('0'))
            .arg(rnd(1000), 3, 10, QLatin1Char('0'));
    }

    int city() { return rnd(count(Cities)); }
    QString zip(int c)
    {
        // The city's postal prefix followed by three random digits, zero-padded.
        return QString::fromLatin1(Cities[c][1]) + QStringLiteral("%1").arg(rnd(1000), 3, 10, QLatin1Char('0'));
    }
    QString street() { return QStringLiteral("ul. %1 %2").arg(pick(Streets)).arg(1 + rnd(120)); }

    // A PESEL number with its check digit, for the birth date and gender.
    static QString pesel(const QDate& born, bool female, int serial)
    {
        int month = born.month();
        // From the year 2000 on, the month is written plus 20.
        if (born.year() >= 2000)
            month += 20;
        // Two digits each for year, month and day, then four digits whose last is even for women
        // and odd for men: serial 7 for a man gives 0015.
        const QString base = QStringLiteral("%1%2%3%4")
                                 .arg(born.year() % 100, 2, 10, QLatin1Char('0'))
                                 .arg(month, 2, 10, QLatin1Char('0'))
                                 .arg(born.day(), 2, 10, QLatin1Char('0'))
                                 .arg((serial % 500) * 2 + (female ? 0 : 1), 4, 10, QLatin1Char('0'));
        static const int weights[] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
        int sum = 0;
        for (int i = 0; i < 10; ++i)
            sum += (base.at(i).digitValue() * weights[i]) % 10;
        return base + QString::number((10 - sum % 10) % 10);
    }

    void places()
    {
        Inserter ins(m_base, QStringLiteral("TrPlace"),
                     {u"ID_TrPlace"_qs, u"STATUS"_qs, u"PlName"_qs, u"PlAddress"_qs, u"PlZIP"_qs, u"PlCity"_qs,
                      u"PlPhone"_qs, u"PlEMail"_qs});
        for (int i = 1; i <= m_c.places; ++i) {
            // Cities repeat in turn. The first 20 places are named after their city, and the rest
            // are numbered.
            const int c = (i - 1) % count(Cities);
            const QString cityName = QString::fromUtf8(Cities[c][0]);
            const QString name = i <= count(Cities) ? QStringLiteral("Centrum Szkoleniowe %1").arg(cityName)
                                                    : QStringLiteral("Ośrodek Szkoleniowy nr %1").arg(i);
            ins.row(
                {i, 1, name, street(), zip(c), cityName, phone(), QStringLiteral("biuro%1@orvento-demo.pl").arg(i)});
        }
        done(QStringLiteral("placówki"), m_c.places);
    }

    void persons()
    {
        Inserter ins(m_base, QStringLiteral("PERSONS"),
                     {u"ID_PERSONS"_qs, u"GENDER"_qs, u"WORKER"_qs, u"INSTRUCTOR"_qs, u"ID_TrPlace"_qs, u"PNAME"_qs,
                      u"PSURNAME"_qs, u"ADDRESS"_qs, u"ZIP"_qs, u"CITY"_qs, u"TEL1"_qs, u"MAIL1"_qs, u"PERSONNR"_qs,
                      u"DATE_B"_qs, u"DATE_LAW_START"_qs, u"DATE_LAW_END"_qs, u"LAW_NR"_qs});
        const int total = m_c.persons();
        // m_names is indexed by person id; the empty entry at 0 makes id 0 yield no name.
        m_names.reserve(total + 1);
        m_names.append(QString());
        for (int id = 1; id <= total; ++id) {
            // Ids 1..instructors are instructors, the next `workers` ids office workers, and the
            // rest participants; later steps draw ids from these ranges.
            const bool instructor = id <= m_c.instructors;
            const bool worker = !instructor && id <= m_c.instructors + m_c.workers;
            const bool female = chance(52);
            const QString first = female ? pick(FemaleNames) : pick(MaleNames);
            QString last = pick(GenderedSurnames);
            // Only stems ending in 'sk' or 'ck' take the gendered ending: 'Kowalsk' becomes
            // 'Kowalska' or 'Kowalski', while 'Mazur' stays as it is.
            if (last.endsWith(u"sk"_qs) || last.endsWith(u"ck"_qs))
                last += female ? u'a' : u'i';
            const int c = city();
            // Aged 19 to 63 full years, plus up to 364 days.
            const QDate born = m_today.addYears(-(19 + rnd(45))).addDays(-rnd(365));
            QVariant lawStart, lawEnd, lawNr;
            // About one participant in a hundred gets the LAW fields, half of them with an end
            // date 30 to 329 days after the start.
            if (!instructor && !worker && chance(1)) {
                lawStart = m_today.addDays(-rnd(900));
                if (chance(50))
                    lawEnd = lawStart.toDate().addDays(30 + rnd(300));
                lawNr = QStringLiteral("WIN/%1/%2").arg(id).arg(lawStart.toDate().year());
            }
            // The id in the address keeps every e-mail distinct even when names repeat.
            const QString mail = QStringLiteral("%1.%2%3@%4")
                                     .arg(ascii(first), ascii(last))
                                     .arg(id)
                                     .arg(QString::fromLatin1(chance(50) ? "poczta-demo.pl" : "example.pl"));
            // Only instructors are tied to a place; everyone else gets place 0.
            ins.row({id, female ? 1 : 0, worker ? 1 : 0, instructor ? 1 : 0, instructor ? 1 + rnd(m_c.places) : 0,
                     first, last, street(), zip(c), QString::fromUtf8(Cities[c][0]), phone(), mail,
                     pesel(born, female, id), born, lawStart, lawEnd, lawNr});
            m_names.append(first + u' ' + last);
        }
        done(QStringLiteral("osoby"), total);
    }

    void subjects()
    {
        Inserter ins(m_base, QStringLiteral("Subjects"),
                     {u"ID_Sub"_qs, u"ID_WORKER"_qs, u"SubName"_qs, u"Description"_qs, u"HOURS"_qs, u"TRAINER"_qs,
                      u"TYPEDEVICE"_qs, u"DevLimit"_qs, u"NRDEVICES"_qs});
        for (int i = 1; i <= m_c.subjects; ++i) {
            const int instructor = instructorId();
            // Names repeat with a round number once the list runs out: with 30 names, subject 31
            // is the first name plus ' (2)'.
            const QString name =
                QString::fromUtf8(Subjects[(i - 1) % count(Subjects)]) +
                (i > count(Subjects) ? QStringLiteral(" (%1)").arg((i - 1) / count(Subjects) + 1) : QString());
            ins.row({i, instructor, name, QStringLiteral("Zajęcia teoretyczne i praktyczne"), 4 + 2 * rnd(4),
                     m_names.value(instructor), QString::fromUtf8(Devices[rnd(count(Devices))][0]), 1 + rnd(10),
                     rnd(5)});
        }
        done(QStringLiteral("przedmioty"), m_c.subjects);
    }

    // Draws from 1..instructors; countsForScale always gives at least 3 instructors.
    int instructorId() { return 1 + rnd(m_c.instructors); }

    void devices()
    {
        Inserter ins(m_base, QStringLiteral("DEVICE"),
                     {u"ID_DEVICE"_qs, u"ID_CUSTOMER"_qs, u"ID_WORKPLACE"_qs, u"BRAND"_qs, u"MODEL"_qs, u"TYPE"_qs,
                      u"SERIAL"_qs, u"INSTALLATION"_qs, u"ACTIVE"_qs, u"COMMENTS"_qs});
        for (int i = 1; i <= m_c.devices; ++i) {
            const auto& d = Devices[rnd(count(Devices))];
            // Serial numbers grow by 7 with the id, so they never repeat; the customer is always
            // 0.
            ins.row({i, 0, 1 + rnd(m_c.places), QString::fromUtf8(d[1]), QString::fromUtf8(d[2]),
                     QString::fromUtf8(d[0]), QStringLiteral("SN%1").arg(100000 + i * 7, 8, 10, QLatin1Char('0')),
                     m_today.addDays(-rnd(2000)), 1, QString()});
        }
        done(QStringLiteral("urządzenia"), m_c.devices);
    }

    void cycles()
    {
        Inserter training(m_base, QStringLiteral("Training"),
                          {u"ID_Tr"_qs, u"ID_TrPlace"_qs, u"STATUS"_qs, u"TrMode"_qs, u"TrName"_qs, u"Description"_qs,
                           u"HOURS"_qs, u"PAYMENTSUM"_qs, u"DATE_START"_qs, u"DATE_END"_qs});
        Inserter classes(m_base, QStringLiteral("TrSub"),
                         {u"ID_TrSub"_qs, u"ID_Tr"_qs, u"TrSubNr"_qs, u"ID_Sub"_qs, u"ID_WORKER"_qs, u"TrName"_qs,
                          u"ClassGroup"_qs, u"ClassRoom"_qs, u"HOURS"_qs, u"DATE_START"_qs, u"DATE_END"_qs,
                          u"TIME_START"_qs, u"TIME_END"_qs, u"TRAINER"_qs, u"DevLimit"_qs});
        Inserter assignments(m_base, QStringLiteral("TrDev"),
                             {u"ID_TrDev"_qs, u"ID_Tr"_qs, u"TrSubNr"_qs, u"ID_Device"_qs, u"ClassGroup"_qs,
                              u"DATE_START"_qs, u"TIME_START"_qs, u"TIME_END"_qs});
        Inserter enrolments(m_base, QStringLiteral("TrStud"),
                            {u"ID_TrStud"_qs, u"ID_Tr"_qs, u"ID_Persons"_qs, u"DATE_START"_qs, u"DATE_INTER"_qs,
                             u"DATE_CONTR"_qs, u"ClassGroup"_qs, u"CONTRACT"_qs, u"DISCOUNT"_qs});
        Inserter installments(
            m_base, QStringLiteral("TrPay"),
            {u"ID_TrPay"_qs, u"ID_Tr"_qs, u"IDPay"_qs, u"DATE_PAY"_qs, u"PAYMENT1"_qs, u"Description"_qs});
        Inserter attendance(m_base, schema::AttendanceTable,
                            {u"ID_ATT"_qs, u"ID_TR"_qs, u"ID_TRSUB"_qs, u"ID_PERSONS"_qs, u"PRESENT"_qs, u"MINUTES"_qs,
                             u"NOTE"_qs, u"CHANGED_BY"_qs, u"CHANGED_AT"_qs});
        int attendanceId = 0;
        const int firstParticipant = m_c.instructors + m_c.workers + 1;
        // Cycles spread over six years up to some months ahead.
        const int spanDays = 6 * 365;
        int classId = 0, enrolmentId = 0, installmentId = 0, assignmentId = 0;
        // One device assignment every assignEvery classes, by class id, until the count is
        // reached; 0 turns them off. With 60000 classes and 25000 assignments, every second class
        // gets one.
        const int assignEvery = m_c.deviceAssignments > 0 ? qMax(1, m_c.classes() / m_c.deviceAssignments) : 0;
        for (int tr = 1; tr <= m_c.cycles; ++tr) {
            // Start days are spread evenly from spanDays before today to 180 days after. The
            // offset grows by (spanDays + 180) / cycles per cycle, so the last cycle starts 180
            // days ahead.
            const QDate start = m_today.addDays(-spanDays + int(qint64(tr) * (spanDays + 180) / qMax(1, m_c.cycles)));
            const QDate end = start.addDays(7 * m_c.classesPerCycle + rnd(14));
            // A price from 800 to 2750 in steps of 50, in raw units scaled by 10000.
            const db::Decimal sum = db::Decimal::fromRaw((qint64(800) + rnd(40) * 50) * 10000);
            const QString course = pick(Courses);
            // A cycle that ended before today gets status 2, any other 1.
            training.row({tr, 1 + rnd(m_c.places), end < m_today ? 2 : 1, pick(Modes),
                          QStringLiteral("%1 %2/%3").arg(course).arg(tr).arg(start.year()),
                          QStringLiteral("Grupa %1, %2").arg(tr).arg(course.toLower()), 8 * m_c.classesPerCycle,
                          QVariant::fromValue(sum), start, end});
            const int instructor = instructorId();
            QList<std::pair<int, QDateTime>> pastClasses; // the classes held before today, with their end
            for (int k = 0; k < m_c.classesPerCycle; ++k) {
                ++classId;
                // Weekly classes, each moved by up to two days, starting on the hour or half hour
                // between 8:00 and 15:30, four hours long.
                const QDate day = start.addDays(7 * k + rnd(3));
                const QTime from(8 + rnd(8), rnd(2) * 30);
                // Only classes that start before today get attendance. The pair keeps the class's
                // end, which attendanceOf uses both to stop at a resignation and as the change
                // time.
                if (day < m_today)
                    pastClasses.append({classId, QDateTime(day, from.addSecs(4 * 3600))});
                // Even classes are group B and odd ones group A; enrolments alternate the same
                // way.
                const QString group = k % 2 ? QStringLiteral("A") : QStringLiteral("B");
                const int subject = 1 + rnd(m_c.subjects);
                // The class id also serves as its number within the cycle (TrSubNr). The class
                // name is the subject's base name, without any round suffix.
                classes.row({classId, tr, classId, subject, instructor,
                             QString::fromUtf8(Subjects[(subject - 1) % count(Subjects)]), group,
                             QStringLiteral("Sala %1").arg(1 + rnd(12)), 4, day, day, from, from.addSecs(4 * 3600),
                             m_names.value(instructor), 1 + rnd(10)});
                if (assignEvery > 0 && classId % assignEvery == 0 && assignmentId < m_c.deviceAssignments) {
                    ++assignmentId;
                    assignments.row(
                        {assignmentId, tr, classId, 1 + rnd(m_c.devices), group, day, from, from.addSecs(4 * 3600)});
                }
            }
            // Integer division of the raw amount drops any remainder, so the installments can add
            // up to a little less than the price.
            const db::Decimal rate = db::Decimal::fromRaw(sum.raw() / m_c.installmentsPerCycle);
            for (int k = 0; k < m_c.installmentsPerCycle; ++k) {
                ++installmentId;
                installments.row({installmentId, tr, installmentId, start.addMonths(k), QVariant::fromValue(rate),
                                  QStringLiteral("Rata %1").arg(k + 1)});
                // Appended cycle by cycle, installmentsPerCycle at a time, which payments() relies
                // on to find an installment by position.
                m_installments.append({tr, installmentId, start.addMonths(k), rate});
            }
            for (int k = 0; k < m_c.enrolmentsPerCycle; ++k) {
                ++enrolmentId;
                // The same person may be drawn twice for one cycle; attendanceOf records him only
                // once.
                const int person = firstParticipant + rnd(m_c.participants);
                QVariant resigned;
                // About 5% resign within 60 days of the start; about 10% get a discount of 100
                // (raw 100 × 10000).
                if (chance(5))
                    resigned = start.addDays(rnd(60));
                const db::Decimal discount = db::Decimal::fromRaw(chance(10) ? qint64(100) * 10000 : 0);
                enrolments.row({enrolmentId, tr, person, start, resigned, start.addDays(-rnd(20)),
                                k % 2 ? QStringLiteral("A") : QStringLiteral("B"),
                                QStringLiteral("UM/%1/%2").arg(enrolmentId).arg(start.year()),
                                QVariant::fromValue(discount)});
                m_enrolments.append({tr, person});
                attendanceOf(attendance, attendanceId, tr, person, resigned.toDate(), pastClasses);
            }
        }
        done(QStringLiteral("cykle"), m_c.cycles);
        done(QStringLiteral("zajęcia"), classId);
        done(QStringLiteral("przydziały urządzeń"), assignmentId);
        done(QStringLiteral("zapisy"), enrolmentId);
        done(QStringLiteral("raty"), installmentId);
        done(QStringLiteral("obecności"), attendanceId);
    }

    // The attendance of one enrolment at the classes held so far, up to a
    // resignation: about one in eight absent, now and then present for part
    // of the class. The numbers come from a generator of the cycle's own, so
    // that the rest of the data is the same as without attendance; a person
    // enrolled twice in a cycle is recorded once.
    void attendanceOf(Inserter& rows, int& id, int cycle, int person, const QDate& resigned,
                      const QList<std::pair<int, QDateTime>>& classes)
    {
        // Cycles come in order, so only the current cycle's persons are kept: a new cycle replaces
        // the whole map rather than adding to it.
        if (!m_recorded.contains(cycle))
            m_recorded = {{cycle, {}}};
        if (m_recorded[cycle].contains(person))
            return;
        m_recorded[cycle].insert(person);
        // Seeded from cycle and person, so attendance is the same on every run and never draws
        // from m_rng.
        QRandomGenerator dice(quint32(cycle) * 7919u + quint32(person));
        for (const auto& [classId, end] : classes) {
            // Stops at the first class ending on or after the resignation day. With no resignation
            // the date is invalid, and every past class is recorded.
            if (resigned.isValid() && end.date() >= resigned)
                break;
            const bool present = dice.bounded(100) >= 12;
            // About 12% are absent. Of those present, about 6% stay 60, 90, 120, 150 or 180
            // minutes and the rest stay the full 240.
            const int minutes = present ? (dice.bounded(100) < 6 ? 60 + 30 * int(dice.bounded(5)) : 240) : 0;
            QVariant note;
            if (!present && dice.bounded(100) < 30)
                note = QStringLiteral("usprawiedliwiony");
            else if (present && minutes < 240)
                note = QStringLiteral("wyszedł wcześniej");
            rows.row({++id, cycle, classId, person, present ? 1 : 0, minutes, note, schema::DefaultLogin, end});
        }
    }

    void payments()
    {
        Inserter ins(m_base, QStringLiteral("RePayment"),
                     {u"ID_RP"_qs, u"ID_PERSONS"_qs, u"ID_TR"_qs, u"IDPAY"_qs, u"DATE_CREATE"_qs, u"DATE_PAYM"_qs,
                      u"AMOUNT_IN"_qs, u"CASH_IN"_qs, u"TOTAL_IN"_qs, u"COMMENTS"_qs});
        const int enrolments = int(m_enrolments.size());
        int id = 0;
        if (enrolments > 0) {
            // Each enrolment pays its cycle's first installments, in turn,
            // until the number of payments is reached.
            for (int round = 0; round < m_c.installmentsPerCycle && id < m_c.payments; ++round) {
                for (int e = 0; e < enrolments && id < m_c.payments; ++e) {
                    const Enrolment& en = m_enrolments.at(e);
                    // Position (cycle − 1) × installmentsPerCycle + round holds that cycle's
                    // installment for this round, because cycles() appended them in cycle order.
                    const Installment& inst = m_installments.at((en.cycle - 1) * m_c.installmentsPerCycle + round);
                    ++id;
                    // Most pay in full, some a part; the cash taken at the desk is part of it.
                    db::Decimal amount = inst.amount;
                    if (chance(10))
                        amount = db::Decimal::fromRaw(amount.raw() / 2);
                    // About 30% pay the whole amount in cash. AMOUNT_IN gets the non-cash rest and
                    // TOTAL_IN the whole payment.
                    const db::Decimal cash = db::Decimal::fromRaw(chance(30) ? amount.raw() : 0);
                    // Paid some days before the due date; an installment not yet due
                    // was paid in advance on some day of the last three months (not all
                    // today, which would make one day the office's busiest ever). The
                    // spread draws nothing, so the rest of the data stays as it was.
                    const QDate onTime = inst.due.addDays(-rnd(10));
                    // A payment not yet due gets today minus (id mod 90) days, 0 to 89 days back.
                    const QDate paid = onTime <= m_today ? onTime : m_today.addDays(-(id % 90));
                    ins.row({id, en.person, en.cycle, inst.idPay, paid, paid,
                             QVariant::fromValue(db::Decimal::fromRaw(amount.raw() - cash.raw())),
                             QVariant::fromValue(cash), QVariant::fromValue(amount),
                             cash.raw() ? QStringLiteral("Wpłata gotówkowa") : QStringLiteral("Przelew")});
                }
            }
        }
        done(QStringLiteral("płatności"), id);
    }

    // A document template for the certificates of a cycle's participants.
    void certificateTemplate()
    {
        db::Query q(&m_base);
        // The template row goes in first, so that the lines below can use ID_PATTERN 1.
        q.setSql(QStringLiteral("Insert Into PATTERN (ID_PATTERN,ID_COMPANY,PATTERN_TYPE,DOC_TYPE,DESCRIPTION,DATE_C) "
                                "Values (1,1,0,'Zaświadczenie','ukończenie szkolenia',:d)"));
        q.bind(QStringLiteral("d"), m_today);
        q.exec();
        const QChar data(0x07);
        const auto field = [data](const char* prefix, const char* expression) {
            return data + QString::fromLatin1(prefix) + data + QString::fromLatin1(expression) + data;
        };
        const struct
        {
            int kind;
            QString content;
            int align;
            int size;
            int bold;
        } lines[] = {
            {1, QStringLiteral("ZAŚWIADCZENIE"), 1, 20, 1},
            {3, QString(), 0, 10, 0},
            {1, QStringLiteral("Zaświadcza się, że"), 1, 12, 0},
            {1, field("PS", "PName||' '||PSurname"), 1, 16, 1},
            {1, QStringLiteral("ukończył(a) szkolenie"), 1, 12, 0},
            {1, field("TR", "TrName"), 1, 16, 1},
            {1,
             QStringLiteral("w terminie od ") + field("TR", "DATE_START") + QStringLiteral(" do ") +
                 field("TR", "DATE_END"),
             1, 12, 0},
            {3, QString(), 0, 10, 0},
            {1, QChar(0x1A) + QStringLiteral("zDataShort") + QChar(0x1A), 2, 11, 0},
        };
        q.setSql(QStringLiteral("Insert Into FPATTERN (ID_PATTERN,FSEQU,FKIND,CONTENT,ALIGN,FontR,FontB) "
                                "Values (1,:q,:k,:c,:a,:r,:b)"));
        // Lines are numbered from 1 in listed order, and one prepared insert is reused with new
        // bindings.
        int sequ = 0;
        for (const auto& l : lines) {
            q.bind(QStringLiteral("q"), ++sequ);
            q.bind(QStringLiteral("k"), l.kind);
            q.bind(QStringLiteral("c"), l.content);
            q.bind(QStringLiteral("a"), l.align);
            q.bind(QStringLiteral("r"), l.size);
            q.bind(QStringLiteral("b"), l.bold);
            q.exec();
        }
        done(QStringLiteral("wzorce dokumentów"), 1);
    }

    void tasks()
    {
        db::Query status(&m_base);
        // Adds status 'W' with ID 3, which taskStatus() can hand out.
        status.setSql(
            QStringLiteral("Insert Into STATUSES (ID_ST,SCODE,SNAME,COLOR) Values (3,'W','W realizacji',:c)"));
        status.bind(QStringLiteral("c"), 0x80FFFF);
        status.exec();
        Inserter ins(m_base, QStringLiteral("TASK"),
                     {u"ID_TASK"_qs, u"CODE"_qs, u"NUMBER"_qs, u"ID_COMPANY"_qs, u"OPERATOR"_qs, u"TASKFROM"_qs,
                      u"TASKTO"_qs, u"PRIVATE"_qs, u"PRIORITI"_qs, u"DATE_C"_qs, u"DATE_S"_qs, u"DATE_E"_qs,
                      u"STATUS"_qs, u"SUBJECT"_qs, u"CONTENT"_qs, u"ID_STUDENT"_qs});
        static const char* const codes[] = {"BIURO", "SZKOL", "WINDYK", "SPRZET"};
        const int firstWorker = m_c.instructors + 1;
        for (int i = 1; i <= m_c.tasks; ++i) {
            // Start days from 669 days ago to 30 days ahead.
            const QDate begin = m_today.addDays(-rnd(700) + 30);
            const bool mine = chance(30);
            // About 40% refer to a participant drawn from the participant id range; 0 is written
            // as NULL.
            const int student = chance(40) ? m_c.instructors + m_c.workers + 1 + rnd(m_c.participants) : 0;
            ins.row({i, pick(codes), i, 1, mine ? QStringLiteral("kestr") : QVariant(),
                     m_names.value(firstWorker + rnd(qMax(1, m_c.workers))),
                     m_names.value(firstWorker + rnd(qMax(1, m_c.workers))), mine ? 1 : 0, 1 + rnd(3),
                     QDateTime(begin, QTime(8 + rnd(9), rnd(60))), begin, begin.addDays(1 + rnd(21)),
                     taskStatus(i, begin), pick(TaskSubjects), QStringLiteral("Szczegóły w notatce biura."),
                     student ? QVariant(student) : QVariant()});
        }
        done(QStringLiteral("zadania"), m_c.tasks);
    }

    // Old tasks are mostly closed; the first ones show every status.
    QString taskStatus(int task, const QDate& begin)
    {
        // Tasks 1 to 3 get O, C and W in turn, so each status appears at least once.
        if (task <= count(Statuses))
            return QString::fromLatin1(Statuses[task - 1]);
        // A task that began more than 21 days ago is closed 85% of the time; otherwise any status
        // is drawn.
        return begin.addDays(21) < m_today && chance(85) ? QStringLiteral("C") : pick(Statuses);
    }

    void log()
    {
        Inserter ins(m_base, QStringLiteral("LOG"),
                     {u"ID_TABLE"_qs, u"TABLENAME"_qs, u"OPERATOR"_qs, u"CONTENT"_qs, u"ODATE"_qs, u"OTIME"_qs,
                      u"DESCRIPTION"_qs, u"VALUE1"_qs, u"VALUE2"_qs, u"VERSION"_qs, u"DBVERSION"_qs});
        const db::Decimal zero;
        for (int i = 0; i < m_c.logRows; ++i) {
            const auto& t = LogTables[rnd(count(LogTables))];
            // Log days advance evenly over the last 700 days, oldest first: with 100000 rows, row
            // 0 is 700 days back and the last row is today.
            const QDate day = m_today.addDays(-(m_c.logRows - i) * 700 / qMax(1, m_c.logRows));
            ins.row({1 + rnd(qMax(1, m_c.persons())), QString::fromLatin1(t[0]), pick(Operators),
                     QString::fromUtf8(t[1]), day, QTime(7 + rnd(11), rnd(60), rnd(60)), QString(),
                     QVariant::fromValue(zero), QVariant::fromValue(zero), 20210903, 20210903});
        }
        done(QStringLiteral("dziennik operacji"), m_c.logRows);
    }

    // The keys were given here; the generators go on after them, as the
    // schema engine leaves them.
    void generators()
    {
        db::Query q(&m_base);
        const struct
        {
            const char* generator;
            const char* max;
            int offset;
        } gens[] = {
            {"ID_PERSONS_GEN", "Select Max(ID_PERSONS) From PERSONS", 1},
            {"ID_RePayment_GEN", "Select Max(ID_RP) From RePayment", 1},
            {"ID_DEVICE_GEN", "Select Max(ID_DEVICE) From DEVICE", 0},
            {"ORV_ATTENDANCE_GEN", "Select Max(ID_ATT) From ORV_ATTENDANCE", 0},
        };
        for (const auto& g : gens) {
            q.setSql(QString::fromLatin1(g.max));
            q.open();
            // An empty table gives a NULL maximum, read as 0, so its generator is set to the
            // offset alone.
            const qint64 max = q.next() ? q.value(0).toLongLong() : 0;
            q.close();
            q.setSql(
                QStringLiteral("SET GENERATOR %1 TO %2").arg(QString::fromLatin1(g.generator)).arg(max + g.offset));
            q.exec();
        }
    }

    struct Enrolment
    {
        int cycle;
        int person;
    };
    struct Installment
    {
        int cycle;
        int idPay;
        QDate due;
        db::Decimal amount;
    };

    db::Database& m_base;
    Counts m_c;
    std::function<void(const QString&)> m_progress;
    QDate m_today;
    QRandomGenerator m_rng{20210903};
    QElapsedTimer m_timer;
    QStringList m_names;
    QList<Enrolment> m_enrolments;
    QHash<int, QSet<int>> m_recorded; // the persons with attendance, of the cycle being made
    QList<Installment> m_installments;
};

} // namespace

Counts countsForScale(double scale)
{
    // Each count is the full-size figure times the scale, rounded, but never below its floor. At
    // scale 0.01: places 0.6 rounds to 1 and is raised to 3, instructors 3, workers 1 raised to 2,
    // and participants 1000 − 3 − 2 = 995.
    const auto n = [scale](double full, int least) { return qMax(least, int(std::lround(full * scale))); };
    Counts c;
    c.places = n(60, 3);
    c.subjects = n(120, 5);
    c.instructors = n(300, 3);
    c.workers = n(100, 2);
    c.participants = n(100000, 20) - c.instructors - c.workers;
    c.devices = n(2000, 5);
    c.cycles = n(5000, 2);
    c.payments = n(200000, 10);
    c.deviceAssignments = n(25000, 2);
    c.tasks = n(5000, 5);
    // The log never exceeds 100000 rows, even above scale 1.
    c.logRows = qMin(100000, n(100000, 10));
    return c;
}

void generate(db::Database& base, const Counts& counts, const std::function<void(const QString&)>& progress)
{
    // All inserts and grants share one transaction; commit() is reached only when every step
    // succeeded.
    db::Transaction transaction(base);
    Generator(base, counts, progress).run();
    // A demo office is shown by its administrator: the users of the new
    // database (the seeded administrator) may open every window.
    for (const useraccounts::ListedUser& user : useraccounts::listUsers(base))
        for (const Permissions::Code& code : Permissions::allCodes()) {
            // One update per user and permission code; the code gives the name of the Config
            // column.
            db::Query grant(&base);
            grant.setSql(QStringLiteral("Update Config Set %1=:v Where id_config=:id").arg(code.code));
            grant.bind(QStringLiteral("v"), PermissionText::value(true, user.id, user.loginName));
            grant.bind(QStringLiteral("id"), user.id);
            grant.exec();
        }
    progress(QStringLiteral("uprawnienia: wszystkie dla administratora"));
    transaction.commit();
}

} // namespace demodata

int runDemoDataCommand(const QString& database, double scale, QTextStream& out, QTextStream& err)
{
    // Written as !(scale > 0) so that NaN is rejected too.
    if (!(scale > 0) || scale > 100) {
        err << QStringLiteral("--scale must be a number above 0 and at most 100") << Qt::endl;
        return exitcode::Usage;
    }
    const db::ConnectionParams params = schemaCommandParams(database);
    // A local file that is not there yet is created with the full schema.
    if (params.host.isEmpty() && !QFileInfo::exists(params.database)) {
        const int created = runSchemaCommand(database, true, out, err);
        if (created != exitcode::Ok)
            return created;
    }
    try {
        db::Database base;
        base.open(params);
        db::Query q(&base);
        // Persons and cycles are counted together; any row of either makes the database count as
        // not empty.
        q.setSql(QStringLiteral("Select (Select Count(*) From PERSONS) + (Select Count(*) From Training) From "
                                "RDB$DATABASE"));
        q.open();
        const qint64 rows = q.next() ? q.value(0).toLongLong() : 0;
        q.close();
        if (rows > 0) {
            err << QStringLiteral("The database already holds persons or training cycles; demo data go only into an "
                                  "empty database.")
                << Qt::endl;
            return exitcode::Failed;
        }
        const demodata::Counts counts = demodata::countsForScale(scale);
        out << QStringLiteral("Demo data (scale %1) for %2").arg(scale).arg(params.database) << Qt::endl;
        demodata::generate(base, counts, [&](const QString& line) { out << line << Qt::endl; });
        out << QStringLiteral("Done.") << Qt::endl;
        return exitcode::Ok;
    } catch (const db::DbError& e) {
        err << e.text() << Qt::endl;
        return exitcode::Failed;
    }
}
