/*
 * Test fixture for the training module. TrainingDb extends ServiceDb: its constructor grants
 * training permission codes to user 1 and fixes the runtime clock, and its destructor releases the
 * clock. Its helpers write place, person, subject, device, cycle, class, device-assignment,
 * enrolment, installment, payment and attendance rows. Helpers that take an id write that id and
 * return it; the others read the generated key from a Returning clause through insertReturning.
 * The helpers after the class drive modal windows and pick combo-box items by object name.
 */
#pragma once

#include "core/clock.h"
#include "core/permissiontext.h"
#include "db/query.h"
#include "tests/services/servicedb.h"
#include "tests/support/modal.h"
#include "tests/support/typing.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTime>

namespace testsupport {

// The day the training tests run on: colours, defaults and filters that
// depend on today use it.
inline const QDate Today(2024, 3, 15);

// A test database with the training permissions of the administrator and the
// clock fixed on Today; rows are written as other workstations (or earlier
// edits) left them.
class TrainingDb : public ServiceDb
{
public:
    explicit TrainingDb(const QStringList& codes = {u"P40"_qs, u"P41"_qs, u"P42"_qs, u"P43"_qs})
    {
        grant(1, u"kestr"_qs, codes);
        // Every clock read returns Today at 10:00, so filters and colours that depend on the date
        // or time give the same result on every run.
        rt::setClock([] { return QDateTime(Today, QTime(10, 0)); });
    }
    // An empty function resets the global clock hook, so later tests do not keep reading the fixed
    // time.
    ~TrainingDb() { rt::setClock({}); }

    void grant(int userId, const QString& login, const QStringList& codes)
    {
        // Each code is a Config column name. It is spliced into the SQL text because a column name
        // cannot be a bound parameter. If no Config row has ID_Config equal to userId, the update
        // changes nothing.
        for (const QString& code : codes)
            exec(QStringLiteral("Update Config Set %1=:v Where ID_Config=:id").arg(code),
                 {{u"v"_qs, PermissionText::value(true, userId, login)}, {u"id"_qs, userId}});
    }

    // For inserts that end in a Returning clause. Parameters are bound by name, and column 0 of
    // the single result row is read as an int.
    int insertReturning(const QString& sql, const QVariantHash& params)
    {
        db::Query q(&base());
        q.setSql(sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.bind(it.key(), it.value());
        q.exec();
        return q.value(0).toInt();
    }

    // The caller picks the id, which is returned as passed so that calls can nest inside other
    // helper arguments.
    int addPlace(int id, const QString& name, const QString& city, const QString& address = {})
    {
        exec(u"Insert Into TrPlace (ID_TrPlace,PlName,PlCity,PlAddress) Values (:id,:n,:c,:a)"_qs,
             {{u"id"_qs, id}, {u"n"_qs, name}, {u"c"_qs, city}, {u"a"_qs, address}});
        return id;
    }

    int addPerson(const QString& name, const QString& surname, const QString& mail = {}, const QString& phone = {},
                  bool instructor = false, const QString& function = {})
    {
        // The database assigns the person id. The instructor flag is stored as 1 or 0.
        return insertReturning(u"Insert Into PERSONS (PNAME,PSURNAME,MAIL1,TEL1,INSTRUCTOR,PFUNCTION) Values "
                               "(:n,:s,:m,:t,:i,:f) Returning ID_PERSONS"_qs,
                               {{u"n"_qs, name},
                                {u"s"_qs, surname},
                                {u"m"_qs, mail},
                                {u"t"_qs, phone},
                                {u"i"_qs, instructor ? 1 : 0},
                                {u"f"_qs, function}});
    }

    int addSubject(int id, const QString& name, int devLimit = 0)
    {
        exec(u"Insert Into Subjects (ID_Sub,SubName,DevLimit) Values (:id,:n,:l)"_qs,
             {{u"id"_qs, id}, {u"n"_qs, name}, {u"l"_qs, devLimit}});
        return id;
    }

    int addDevice(const QString& brand, const QString& model = {}, const QString& serial = {})
    {
        // Every device is written with ID_CUSTOMER 0 and TYPE 'Laptop'.
        return insertReturning(u"Insert Into Device (ID_CUSTOMER,BRAND,MODEL,SERIAL,TYPE) Values (0,:b,:m,:s,'Laptop') "
                               "Returning ID_DEVICE"_qs,
                               {{u"b"_qs, brand}, {u"m"_qs, model}, {u"s"_qs, serial}});
    }

    int addCycle(int id, const QString& name, const QDate& start, const QDate& end, int place = 0,
                 const QString& mode = {}, const QString& description = {})
    {
        // New cycles always start with STATUS 0. A place of 0 is written when no place is given.
        exec(u"Insert Into Training (ID_Tr,TrName,DATE_START,DATE_END,ID_TrPlace,TrMode,Description,STATUS) Values "
             "(:id,:n,:ds,:de,:p,:m,:d,0)"_qs,
             {{u"id"_qs, id},
              {u"n"_qs, name},
              {u"ds"_qs, start},
              {u"de"_qs, end},
              {u"p"_qs, place},
              {u"m"_qs, mode},
              {u"d"_qs, description}});
        return id;
    }

    // Mirrors one TrSub row. The date is a QVariant, so a default-constructed one passes no QDate.
    // Class times default to 08:00–14:00.
    struct Class
    {
        int cycle = 0;
        int number = 0;
        QVariant date;
        QTime start{8, 0};
        QTime end{14, 0};
        QString group{};
        int subject = 0;
        int worker = 0;
    };
    int addClass(const Class& c)
    {
        return insertReturning(
            u"Insert Into TrSub (ID_Tr,TrSubNr,DATE_START,TIME_START,TIME_END,ClassGroup,ID_Sub,ID_WORKER) Values "
            "(:tr,:nr,:d,:s,:e,:g,:sub,:w) Returning ID_TrSub"_qs,
            {{u"tr"_qs, c.cycle},
             {u"nr"_qs, c.number},
             {u"d"_qs, c.date},
             {u"s"_qs, c.start},
             {u"e"_qs, c.end},
             {u"g"_qs, c.group},
             {u"sub"_qs, c.subject},
             {u"w"_qs, c.worker}});
    }

    // A device set aside for class `number`; `key` is the key of the editor
    // that saved it (none for rows written by other means), which stamps the
    // class with it too.
    int assignDevice(int cycle, int number, int device, const QDate& date, const QVariant& key = {})
    {
        // The update matches on TrSubNr alone, so it stamps every TrSub row with that class
        // number, whatever its cycle. With number 2 in cycles 10 and 11, both rows get the key.
        if (key.isValid())
            exec(u"Update TrSub Set Temp=:k Where TrSubNr=:nr"_qs, {{u"k"_qs, key}, {u"nr"_qs, number}});
        // TIME_START is fixed at 08:00. TEMP receives the key as given, which is an invalid
        // QVariant when no key was passed.
        return insertReturning(
            u"Insert Into TrDev (ID_Tr,TrSubNr,ID_Device,DATE_START,TIME_START,TEMP) Values "
            "(:tr,:nr,:dev,:d,'08:00',:k) Returning ID_TrDev"_qs,
            {{u"tr"_qs, cycle}, {u"nr"_qs, number}, {u"dev"_qs, device}, {u"d"_qs, date}, {u"k"_qs, key}});
    }

    int enrol(int cycle, int person, const QVariant& resigned = {}, const QString& contract = {})
    {
        // The enrolment date is fixed at 2024-01-10, before Today. `resigned` goes to DATE_INTER,
        // and the default invalid QVariant marks a student who has not resigned.
        return insertReturning(u"Insert Into TrStud (ID_Tr,ID_Persons,DATE_START,DATE_INTER,CONTRACT) Values "
                               "(:tr,:p,:ds,:di,:c) Returning ID_TrStud"_qs,
                               {{u"tr"_qs, cycle},
                                {u"p"_qs, person},
                                {u"ds"_qs, QDate(2024, 1, 10)},
                                {u"di"_qs, resigned},
                                {u"c"_qs, contract}});
    }

    int addInstallment(int cycle, const QDate& date, const QString& amount, const QString& description = {})
    {
        // `amount` must be text that db::Decimal::parse accepts, for example "120.50", because the
        // parse result is dereferenced without a check.
        return insertReturning(u"Insert Into TrPay (ID_Tr,DATE_PAY,PAYMENT1,Description) Values (:tr,:d,:a,:ds) "
                               "Returning ID_TrPay"_qs,
                               {{u"tr"_qs, cycle},
                                {u"d"_qs, date},
                                {u"a"_qs, QVariant::fromValue(*db::Decimal::parse(amount))},
                                {u"ds"_qs, description}});
    }

    int addPayment(int cycle, int person, const QString& amount)
    {
        return insertReturning(
            u"Insert Into RePayment (ID_TR,ID_PERSONS,TOTAL_IN) Values (:tr,:p,:a) "
            "Returning ID_RP"_qs,
            {{u"tr"_qs, cycle}, {u"p"_qs, person}, {u"a"_qs, QVariant::fromValue(*db::Decimal::parse(amount))}});
    }

    // Attendance as the attendance window stores it: present with minutes,
    // or absent (minutes 0).
    void markAttendance(int cycle, int classId, int person, bool present, int minutes = 0)
    {
        // The key comes from ORV_ATTENDANCE_GEN, advanced by 1 on each call. An absence is still a
        // row, with PRESENT 0 and, by default, MINUTES 0.
        exec(u"Insert Into ORV_ATTENDANCE (ID_ATT,ID_TR,ID_TRSUB,ID_PERSONS,PRESENT,MINUTES) Values "
             "(Gen_ID(ORV_ATTENDANCE_GEN,1),:tr,:cls,:p,:pr,:m)"_qs,
             {{u"tr"_qs, cycle},
              {u"cls"_qs, classId},
              {u"p"_qs, person},
              {u"pr"_qs, present ? 1 : 0},
              {u"m"_qs, minutes}});
    }

    // Returns the scalar result of the query as an int, for example the value of a Select
    // Count(*).
    int count(const QString& sql, const QVariantHash& params = {}) { return scalar(sql, params).toInt(); }

    // One Log entry reduced to the fields the tests compare. VALUE1 holds the decimal converted to
    // text by toString(2).
    struct LogRow
    {
        int idTable;
        QString content, description, option;
        QString value1;
    };
    QList<LogRow> log(const QString& table)
    {
        db::Query q(&base());
        q.setSql(u"Select * From Log Where TABLENAME=:t Order by ID_LOG"_qs);
        // The table name is upper-cased before binding, so callers may pass it in any case.
        // Ordering by ID_LOG returns entries in the order they were written.
        q.bind(u"t"_qs, table.toUpper());
        q.open();
        QList<LogRow> rows;
        while (q.next())
            rows.append({q.asInt(u"ID_TABLE"_qs), q.asString(u"CONTENT"_qs), q.asString(u"DESCRIPTION"_qs),
                         q.asString(u"OPTION"_qs), q.asDecimal(u"VALUE1"_qs).toString(2)});
        return rows;
    }
};

// --- Driving windows ----------------------------------------------------------

// Runs `act` on the modal window W once it shows; closed without questions
// on the way out.
template <class W, class F> void onShown(F act)
{
    // Leave::Reject closes the window by rejecting it after `act` has run.
    whenShown<W>(act, Leave::Reject);
}

inline void choose(QWidget& w, const char* name, const QString& item)
{
    auto* list = child<QComboBox>(w, name);
    // findText matches the whole text, case-sensitive by default. When nothing matches it returns
    // -1, a warning is printed, and setCurrentIndex(-1) leaves the combo box with no selection.
    const int index = list->findText(item);
    if (index < 0)
        qWarning("no item %s", qPrintable(item));
    list->setCurrentIndex(index);
}

} // namespace testsupport
