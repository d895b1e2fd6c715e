#include "registers/edit_subject.h"

#include "core/runtime.h"
#include "db/database.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "services/launchers.h"
#include "services/oplog.h"
#include "ui/fields.h"
#include "ui/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int DescriptionLength = 500;
// Columns of type INTEGER take at most nine typed digits.
constexpr int IntegerDigits = 9;

} // namespace

Edit_Subject::Edit_Subject(QWidget* parent)
    : QDialog(parent), m_newPos(new QCheckBox(this)), m_id(new QLineEdit(QStringLiteral("0"), this)),
      m_name(new QLineEdit(this)), m_hours(new DigitsEdit(this)), m_description(new QPlainTextEdit(this)),
      m_trainer(new QComboBox(this)), m_deviceType(new QComboBox(this)), m_devices(new DigitsEdit(this)),
      m_devLimit(new QCheckBox(QStringLiteral("Ograniczona ilość urządzeń"), this)),
      m_saveBtn(new QPushButton(QStringLiteral("Zapisz"), this)),
      m_cancelBtn(new QPushButton(QStringLiteral("Anuluj"), this))
{
    setObjectName(QStringLiteral("Edit_Subject"));
    setWindowTitle(QStringLiteral("Edycja tematu szkolenia"));

    m_newPos->setObjectName(QStringLiteral("NewPos"));
    m_newPos->hide();
    m_id->setObjectName(QStringLiteral("ID_Sub"));
    m_id->hide();
    m_name->setObjectName(QStringLiteral("SubName"));
    m_name->setMaxLength(250);
    m_hours->setObjectName(QStringLiteral("HOURS"));
    m_hours->setMaxLength(IntegerDigits);
    m_description->setObjectName(QStringLiteral("Description"));
    m_trainer->setObjectName(QStringLiteral("TRAINER"));
    m_trainer->setEditable(false);
    m_deviceType->setObjectName(QStringLiteral("TYPEDEVICE"));
    m_deviceType->setEditable(false);
    m_devices->setObjectName(QStringLiteral("NRDEVICES"));
    m_devices->setMaxLength(IntegerDigits);
    m_devLimit->setObjectName(QStringLiteral("DevLimit"));
    m_saveBtn->setObjectName(QStringLiteral("SaveBtn"));
    m_saveBtn->setDefault(true);
    m_cancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    // The description column holds 500 characters; longer text is cut as it
    // is typed or pasted rather than refused by the database on save.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_description->toPlainText();
        if (text.size() <= DescriptionLength)
            return;
        const QSignalBlocker block(m_description);
        m_description->setPlainText(cutText(text, DescriptionLength));
        m_description->moveCursor(QTextCursor::End);
    });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Temat szkolenia"), m_name);
    form->addRow(QStringLiteral("Ilość godz. szkoleniowych"), m_hours);
    form->addRow(QStringLiteral("Opis / uwagi"), m_description);
    form->addRow(QStringLiteral("Szkoleniowiec"), m_trainer);
    form->addRow(QStringLiteral("Typ urządzenia"), m_deviceType);
    form->addRow(QStringLiteral("Ilość urządzeń"), m_devices);
    form->addRow(QString(), m_devLimit);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_saveBtn);
    buttons->addWidget(m_cancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(m_newPos);
    layout->addWidget(m_id);
    resize(560, 420);

    connect(m_saveBtn, &QPushButton::clicked, this, &Edit_Subject::SaveBtnClick);
    connect(m_cancelBtn, &QPushButton::clicked, this, [this] {
        EditorSaved = false;
        reject();
    });
}

Edit_Subject::~Edit_Subject() = default;

void Edit_Subject::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    try {
        fillLists();
        const int id = m_id->text().trimmed().toInt();
        if (!m_newPos->isChecked() && id > 0)
            load(id);
    } catch (const db::DbError& e) {
        Msg::error(e.text());
    }
    m_name->setFocus();
}

void Edit_Subject::fillLists()
{
    db::Query& q = DM().QRead;
    q.close();
    q.setSql(QStringLiteral("Select ID_PERSONS,PNAME,PSURNAME,PFUNCTION From PERSONS"));
    q.addLine(QStringLiteral("Where INSTRUCTOR=1"));
    q.addLine(QStringLiteral("Order By PSurname Asc, PName Asc"));
    q.open();
    m_trainer->clear();
    m_trainer->addItem(QString(), QStringLiteral("0"));
    while (q.next())
        m_trainer->addItem(q.asString(QStringLiteral("PNAME")) + u' ' + q.asString(QStringLiteral("PSURNAME")) +
                               QStringLiteral(" - ") + q.asString(QStringLiteral("PFUNCTION")),
                           q.asString(QStringLiteral("ID_PERSONS")));
    q.close();

    q.setSql(QStringLiteral("Select distinct(Type) From Device"));
    q.addLine(QStringLiteral("Where Type is not null and Type<>''"));
    q.open();
    m_deviceType->clear();
    m_deviceType->addItem(QString());
    while (q.next())
        m_deviceType->addItem(q.value(0).toString());
    q.close();
}

void Edit_Subject::load(int id)
{
    db::Query& q = DM().QRead;
    q.close();
    q.setSql(QStringLiteral("Select * From Subjects"));
    q.addLine(QStringLiteral("Where Id_Sub=") + QString::number(id));
    q.open();
    if (!q.next()) {
        q.close();
        return;
    }
    m_name->setText(q.asString(QStringLiteral("SubName")));
    m_description->setPlainText(q.asString(QStringLiteral("Description")));
    m_hours->setNumber(q.value(QStringLiteral("HOURS")));
    m_devices->setNumber(q.value(QStringLiteral("NRDEVICES")));
    m_devLimit->setChecked(q.asInt(QStringLiteral("DevLimit")) == 1);
    m_deviceType->setCurrentIndex(qMax(0, m_deviceType->findText(q.asString(QStringLiteral("TYPEDEVICE")),
                                                                 Qt::MatchExactly | Qt::MatchCaseSensitive)));
    m_trainer->setCurrentIndex(qMax(0, m_trainer->findData(QString::number(q.asInt(QStringLiteral("ID_WORKER"))))));
    q.close();
}

void Edit_Subject::SaveBtnClick()
{
    if (save()) {
        EditorSaved = true;
        accept();
    }
}

bool Edit_Subject::save()
{
    const bool isNew = m_newPos->isChecked();
    const QString name = m_name->text();
    int id = m_id->text().trimmed().toInt();
    try {
        db::Query& q = DM().QSave;
        q.close();
        q.setSql(QStringLiteral("Select null From Subjects"));
        q.addLine(QStringLiteral("Where SubName=:name"));
        if (!isNew)
            q.addLine(QStringLiteral("and Id_Sub<>:id"));
        q.bind(QStringLiteral("name"), name);
        if (!isNew)
            q.bind(QStringLiteral("id"), id);
        q.open();
        const bool taken = q.next();
        q.close();
        if (taken && !Msg::stopYesNo(QStringLiteral("Taki temat już istnieje, czy chcesz dodać kolejny??")))
            return false;

        // The new row and its values go in together: a refused update must
        // not leave a subject that has nothing but its id.
        db::Transaction transaction(DM().DB_Corvex);
        QString content;
        if (isNew) {
            q.setSql(QStringLiteral("Select Max(Id_Sub) From Subjects"));
            q.open();
            const int max = q.next() ? q.asInt(QStringLiteral("Max")) : 0;
            q.close();
            id = max + 1;
            q.setSql(QStringLiteral("Insert Into Subjects (Id_Sub) Values (:id)"));
            q.bind(QStringLiteral("id"), id);
            q.exec();
            content = QStringLiteral("Dodał temat ") + name;
        } else {
            content = QStringLiteral("Edytował temat ") + name;
        }

        bool whole = false;
        const int workerId = m_trainer->currentData().toString().toInt(&whole);
        q.setSql(QStringLiteral("Update Subjects Set"));
        q.addLine(QStringLiteral("ID_WORKER=:idw,SubName=:name,Description=:dsn,HOURS=:hr,TRAINER=:tar,TYPEDEVICE=:"
                                 "dev,NRDEVICES=:ndev,DevLimit=:devl"));
        q.addLine(QStringLiteral("Where Id_Sub=:id"));
        q.bind(QStringLiteral("idw"), whole ? workerId : 0);
        q.bind(QStringLiteral("name"), name);
        q.bind(QStringLiteral("dsn"), m_description->toPlainText());
        q.bind(QStringLiteral("hr"), m_hours->number());
        q.bind(QStringLiteral("tar"), m_trainer->currentText());
        q.bind(QStringLiteral("dev"), m_deviceType->currentText());
        q.bind(QStringLiteral("ndev"), m_devices->number());
        q.bind(QStringLiteral("devl"), m_devLimit->isChecked() ? 1 : 0);
        q.bind(QStringLiteral("id"), id);
        q.exec();
        transaction.commit();
        m_id->setText(QString::number(id));

        WriteLogEntry(id, QStringLiteral("Subjects"), rt::values().CurrentUserName, content,
                      m_trainer->currentText() + QStringLiteral(" | ") + m_description->toPlainText());
        return true;
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        return false;
    }
}

int EditSubject(bool isNew, int id)
{
    return RunRecordEditor<Edit_Subject>(EditorSpecs::Subject, isNew, id);
}
