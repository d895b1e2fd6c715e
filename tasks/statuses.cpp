/*
 * Keeps the task statuses: the Statuses dialog lists the STATUSES rows on their own colours and
 * edits one at a time in a panel. fillPanel copies the current row, or blanks, into the fields,
 * and store writes them back after checking, case-insensitively, that the code is free. A row
 * colour travels as a packed integer: statusColour unpacks it for display and colourValue packs
 * the sample's colour for saving. removalRefused blocks deleting a status that tasks still carry,
 * and fillStatusChoices gives the same codes to other windows' filters.
 */
#include "tasks/statuses.h"

#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "services/launchers.h"
#include "services/listwindow.h"
#include "services/paneleditor.h"
#include "ui/fields.h"
#include "ui/messages.h"
#include "ui/querymodel.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// The longest texts the code, name and notification fields accept.
constexpr int CodeLength = 25;
constexpr int NameLength = 100;
constexpr int InfoLength = 100;

// The colour a new sample starts with: the system's tooltip background.
QColor tooltipColour()
{
    return QToolTip::palette().color(QPalette::ToolTipBase);
}

} // namespace

std::optional<QColor> statusColour(const QVariant& stored)
{
    bool ok = false;
    const qint64 value = stored.toLongLong(&ok);
    // Text that is not a number, NULL, zero and negative values all mean no colour, so the
    // caller's fallback applies.
    if (stored.isNull() || !ok || value <= 0)
        return std::nullopt;
    // A stored 33023 gives red 33023 & 255 = 255, green 128 and blue 0; any bits above the third
    // byte are dropped.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

int colourValue(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    // The reverse of statusColour: red 255, green 128, blue 0 packs to 255 | 128<<8 = 33023.
    // Converting to RGB first reads the channels right for a colour held in another spec.
    return rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16);
}

void fillStatusChoices(QComboBox* list)
{
    ListWindow::fillList(
        list, QStringLiteral("Wszystkie"), ListQuery(QStringLiteral("Select SCODE,SNAME From STATUSES order by SNAME")),
        [](const db::Query& q) {
            // The text shown. The second lambda gives the code alone as item data, so a filter
            // binds the code and not this text.
            return q.asString(QStringLiteral("SCODE")) + QStringLiteral(" - ") + q.asString(QStringLiteral("SNAME"));
        },
        [](const db::Query& q) { return QVariant(q.asString(QStringLiteral("SCODE"))); }, QStringLiteral("%"));
}

Statuses::Statuses(QWidget* parent)
    : PanelEditor(QStringLiteral("StatusList"),
                  {QStringLiteral("Dodaj status"), QStringLiteral("Edytuj status"), QStringLiteral("Usuń status")},
                  parent)
{
    setObjectName(QStringLiteral("Statuses"));
    setWindowTitle(QStringLiteral("Definicja stanów zlecenia"));

    list()->setKeyField(QStringLiteral("ID_ST"));
    list()->setColumns({
        {QStringLiteral("SCODE"), QStringLiteral("Stan"), 70, ColumnSpec::Format::Text, true, Qt::AlignHCenter},
        {QStringLiteral("SNAME"), QStringLiteral(" Nazwa "), 220},
        {QStringLiteral("INFO"), QStringLiteral("Wyślij powiadomienie do"), 260},
    });
    list()->setBaseQuery(ListQuery(QStringLiteral("Select * From STATUSES")));
    // A saved status leaves the list on the status that was current.
    setGoToStored(false);
    // Every row other than the current one on its own colour, or on white.
    list()->master()->setRowColour([](const QueryModel& model, int row) -> std::optional<RowStyle> {
        return RowStyle{statusColour(model.value(row, QStringLiteral("COLOR"))).value_or(QColor(Qt::white)), {}};
    });
    auto* exitBtn = new QPushButton(QStringLiteral("Wyjście"), this);
    exitBtn->setObjectName(QStringLiteral("ExitBtn"));
    exitBtn->setAutoDefault(false);
    list()->toolBar()->addWidget(exitBtn);
    // Leaving through this button rejects the dialog, so the exec in ShowTaskStatuses returns.
    connect(exitBtn, &QPushButton::clicked, this, &QDialog::reject);

    QWidget* p = panel();
    m_code = textField(p, QStringLiteral("Edit_SCODE"), CodeLength);
    m_code->setPlaceholderText(QStringLiteral("Kod"));
    m_name = textField(p, QStringLiteral("Edit_SNAME"), NameLength);
    m_name->setPlaceholderText(QStringLiteral("Nazwa / opis  stanu zlecenia"));
    m_colourBox = checkField(p, QStringLiteral("ColorBox"), QStringLiteral("Kolor wiersza w tabeli"));
    m_sample = new QFrame(p);
    m_sample->setObjectName(QStringLiteral("ColorSample"));
    m_sample->setFrameShape(QFrame::Box);
    m_sample->setFixedSize(60, 20);
    m_sample->setAutoFillBackground(true);
    m_chooseBtn = new QPushButton(QStringLiteral("Wybierz"), p);
    m_chooseBtn->setObjectName(QStringLiteral("ColorBtn"));
    m_chooseBtn->setAutoDefault(false);
    m_notifyBox = checkField(p, QStringLiteral("NotifyBox"),
                             QStringLiteral("Wyśli powiadomienie po zmianie statusu zlecenia do:"));
    m_info = memoField(p, QStringLiteral("Edit_INFO"), InfoLength, 2);
    m_info->setPlaceholderText(QStringLiteral("Adresy e-mail oddzielone średnikami"));
    m_closedBox = checkField(p, QStringLiteral("ClosedBox"),
                             QStringLiteral("Zamknięte, brak możliwości ponownej edycji bez uprawnień"));

    form()->addRow(QStringLiteral("Stan / Oznaczenie"), m_code);
    form()->addRow(QStringLiteral("Nazwa / opis"), m_name);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(m_colourBox);
    colourRow->addWidget(m_sample);
    colourRow->addWidget(m_chooseBtn);
    colourRow->addStretch();
    form()->addRow(QString(), colourRow);
    form()->addRow(QString(), m_notifyBox);
    form()->addRow(QString(), m_info);
    form()->addRow(QString(), m_closedBox);
    finishLayout();
    resize(620, 520);

    connect(m_colourBox, &QCheckBox::toggled, this, &Statuses::updateSample);
    // toggled fires only when the state changes, so fillPanel also sets the enabled state itself.
    connect(m_notifyBox, &QCheckBox::toggled, m_info, &QWidget::setEnabled);
    connect(m_chooseBtn, &QPushButton::clicked, this, &Statuses::chooseColour);
}

Statuses::~Statuses() = default;

void Statuses::updateSample()
{
    // Unticking keeps m_colour. The sample shows the disabled button colour in the meantime, and
    // ticking again brings the chosen colour back.
    const bool on = m_colourBox->isChecked();
    m_sample->setEnabled(on);
    m_chooseBtn->setEnabled(on);
    QPalette palette = m_sample->palette();
    palette.setColor(QPalette::Window, on ? m_colour : palette.color(QPalette::Disabled, QPalette::Button));
    m_sample->setPalette(palette);
}

void Statuses::setSampleColour(const QColor& colour)
{
    m_colour = colour;
    updateSample();
}

void Statuses::chooseColour()
{
    const QColor chosen = QColorDialog::getColor(m_colour, this, QStringLiteral("Kolor wiersza w tabeli"));
    // A cancelled dialog returns an invalid colour, which leaves the sample as it was.
    if (chosen.isValid())
        setSampleColour(chosen);
}

void Statuses::fillPanel(bool isNew)
{
    const auto value = [this, isNew](const char* field) {
        // For a new status every field reads as NULL. This gives blank texts, no notification, not
        // closed and no colour.
        return isNew ? QVariant() : list()->currentValue(QString::fromLatin1(field));
    };
    m_code->setText(value("SCODE").toString());
    m_name->setText(value("SNAME").toString());
    const QString info = value("INFO").toString();
    // Notification is on exactly when addresses are stored; store writes NULL for INFO when it is
    // off.
    m_notifyBox->setChecked(!info.isEmpty());
    m_info->setPlainText(info);
    // store saves CLOSED as 1 or NULL, so only 1 ticks the box.
    m_closedBox->setChecked(value("CLOSED").toInt() == 1);
    const std::optional<QColor> colour = statusColour(value("COLOR"));
    // Without a stored colour, the sample starts on the tooltip colour but the box stays unticked,
    // so saving keeps the row uncoloured.
    m_colour = colour.value_or(tooltipColour());
    m_colourBox->setChecked(colour.has_value());
    // setChecked emits toggled only on a change, so the enabled state and the sample are set here
    // even when the boxes kept their state; m_colour may have changed as well.
    m_info->setEnabled(m_notifyBox->isChecked());
    updateSample();
}

QWidget* Statuses::firstField(bool isNew) const
{
    // A new status starts at its code, an existing one at its name.
    return isNew ? m_code : m_name;
}

std::optional<QString> Statuses::removalRefused(int)
{
    // Tasks keep only the status's code: deleting a status in use would
    // leave them with a code that no list offers any more.
    db::Query q(&DM().DB_Corvex);
    q.setSql(QStringLiteral("Select Count(*) From Task Where STATUS=:code"));
    q.bind(QStringLiteral("code"), list()->currentValue(QStringLiteral("SCODE")).toString());
    q.open();
    // An empty result counts as no tasks. Any count above zero becomes the refusal message, and
    // nullopt lets the removal go on.
    const int inUse = q.next() ? q.value(0).toInt() : 0;
    if (inUse == 0)
        return std::nullopt;
    return QStringLiteral("Tego statusu nie można usunąć, ponieważ wciąż mają go zadania (liczba zadań: %1).")
        .arg(inUse);
}

void Statuses::remove(int id)
{
    db::Query q(&DM().DB_Corvex);
    q.setSql(QStringLiteral("Delete From STATUSES Where ID_St=") + QString::number(id));
    q.exec();
}

int Statuses::store(int editId)
{
    // An editId of 0 marks a new status.
    const bool isNew = editId == 0;
    const QString code = m_code->text().trimmed();
    const QString name = m_name->text().trimmed();
    db::Query q(&DM().DB_Corvex);
    q.setSql(QStringLiteral("Select ID_St From STATUSES"));
    // Both sides are upper-cased, so "z" clashes with a stored "Z".
    q.addLine(QStringLiteral("Where Upper(SCode) Like :p0"));
    if (!isNew)
        q.addLine(QStringLiteral("and ID_St<>:p1"));
    q.bind(QStringLiteral("p0"), code.toUpper());
    if (!isNew)
        q.bind(QStringLiteral("p1"), editId);
    q.open();
    const bool taken = q.next();
    q.close();
    if (taken) {
        Msg::error(QStringLiteral("Status o takim oznaczeniu już istnieje!"));
        // Returning 0 in place of an id marks the save as refused.
        return 0;
    }

    int id = editId;
    if (isNew) {
        q.setSql(QStringLiteral("Select Max(ID_St) From STATUSES"));
        q.open();
        // A new id is the highest one plus one; an empty table gives 1.
        id = (q.next() ? q.value(0).toInt() : 0) + 1;
        q.close();
        q.setSql(QStringLiteral(
            "Insert Into STATUSES (SCode,SName,Info,Color,Closed,ID_St) Values(:p0,:p1,:p2,:p3,:p4,:p5)"));
    } else {
        q.setSql(
            QStringLiteral("Update STATUSES Set SCode=:p0,SName=:p1,Info=:p2,Color=:p3,Closed=:p4 Where ID_St=:p5"));
    }
    q.bind(QStringLiteral("p0"), code);
    q.bind(QStringLiteral("p1"), name);
    // Unticked options store NULL whatever their fields hold, and fillPanel and statusColour read
    // that back as off.
    q.bind(QStringLiteral("p2"), m_notifyBox->isChecked() ? QVariant(m_info->toPlainText()) : QVariant());
    q.bind(QStringLiteral("p3"), m_colourBox->isChecked() ? QVariant(colourValue(m_colour)) : QVariant());
    q.bind(QStringLiteral("p4"), m_closedBox->isChecked() ? QVariant(1) : QVariant());
    q.bind(QStringLiteral("p5"), id);
    q.exec();
    // The id of the saved row, whether new or edited.
    return id;
}

void ShowTaskStatuses()
{
    // The dialog lives on the stack, so it is destroyed when the modal exec returns.
    Statuses window(launcherOwner());
    window.exec();
}
