/*
 * Asks, in a modal dialog, how a cycle's class schedule is to be printed, and returns the answer
 * as ScheduleOptions. AskScheduleOptions gives the form its cycle, runs it, and reads options()
 * only after "Wykonaj"; any other way out yields no options. On the first show, prepare() reads
 * the cycle's classes from TrSub. The earliest class date decides whether the scope choice is
 * offered, and the distinct non-empty class groups fill the group list. The radio ids and the list
 * index are passed on as they stand, so their order is part of what the printout receives.
 */
#include "training/hzform.h"

#include "core/clock.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "ui/messages.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// A radio group of two columns; the first choice is ticked.
QGroupBox* radioGroup(QWidget* parent, const QString& name, const QString& caption, const QStringList& items,
                      QButtonGroup** group)
{
    // Each button's id is its index in items, so checkedId() reports the position of the choice.
    // Buttons fill two columns row by row: with three items, they sit at (0,0), (0,1) and (1,0).
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(name);
    auto* grid = new QGridLayout(box);
    *group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], box);
        radio->setObjectName(name + QString::number(i));
        (*group)->addButton(radio, i);
        grid->addWidget(radio, i / 2, i % 2);
    }
    (*group)->button(0)->setChecked(true);
    return box;
}

} // namespace

// The hidden field starts at "0" and mirrors m_cycleId, which setCycleId keeps in step.
HZForm::HZForm(QWidget* parent) : QDialog(parent), m_cycle(new QLineEdit(QStringLiteral("0"), this))
{
    setObjectName(QStringLiteral("HZForm"));
    setWindowTitle(QStringLiteral("Ustawienia wydruku harmonogramu zajęć"));
    m_cycle->setObjectName(QStringLiteral("ID_Tr"));
    m_cycle->hide();

    m_scopeBox = radioGroup(this, QStringLiteral("ScopeGroup"), QStringLiteral("Drukuj harmonogram"),
                            {QStringLiteral("Pełny"), QStringLiteral("Tylko pozostałe zajęcie")}, &m_scope);
    m_groups = new QComboBox(this);
    m_groups->setObjectName(QStringLiteral("GroupList"));
    QGroupBox* instructorBox =
        radioGroup(this, QStringLiteral("InstructorGroup"), QStringLiteral("Drukuj dane wykładowcy"),
                   {QStringLiteral("NIE"), QStringLiteral("TAK")}, &m_instructor);
    auto* runBtn = new QPushButton(QStringLiteral("Wykonaj"), this);
    runBtn->setObjectName(QStringLiteral("RunBtn"));
    runBtn->setDefault(true);
    auto* cancelBtn = new QPushButton(QStringLiteral("Anuluj"), this);
    cancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    cancelBtn->setAutoDefault(false);

    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(new QLabel(QStringLiteral("Grupy zajęć"), this));
    groupRow->addWidget(m_groups, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cycle);
    buttons->addStretch();
    buttons->addWidget(runBtn);
    buttons->addWidget(cancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_scopeBox);
    layout->addLayout(groupRow);
    layout->addWidget(instructorBox);
    layout->addLayout(buttons);
    resize(420, 230);

    connect(runBtn, &QPushButton::clicked, this, &HZForm::accept);
    connect(cancelBtn, &QPushButton::clicked, this, &HZForm::reject);
}

HZForm::~HZForm() = default;

void HZForm::setCycleId(int cycleId)
{
    m_cycleId = cycleId;
    m_cycle->setText(QString::number(cycleId));
}

void HZForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // prepare() runs only on the first show. A database error is reported and the dialog stays
    // open with whatever was filled before the error.
    if (m_prepared)
        return;
    m_prepared = true;
    try {
        prepare();
    } catch (const db::DbError& e) {
        Msg::error(e.text());
    }
}

void HZForm::prepare()
{
    const QString cycle = QString::number(m_cycleId);
    db::Query q(&DM().DB_Corvex);
    // Only a cycle that has begun has classes that are over.
    q.setSql(QStringLiteral("Select Min(Date_start) From TrSub"));
    q.addLine(QStringLiteral("Where ID_Tr=") + cycle);
    q.open();
    const QVariant first = q.next() ? q.value(0) : QVariant();
    q.close();
    // A cycle with no classes counts as begun. With today at 10 May, a first class on 9 May
    // enables the scope choice, while one on 10 May or later forces "Pełny" and disables the box.
    const bool begun = first.isNull() || first.toDate() < rt::today();
    if (!begun)
        m_scope->button(0)->setChecked(true);
    m_scopeBox->setEnabled(begun);

    q.setSql(QStringLiteral("Select Distinct(ClassGroup) From TrSub"));
    q.addLine(QStringLiteral("Where ID_Tr=") + cycle);
    q.addLine(QStringLiteral("and ClassGroup<>'' and ClassGroup is not null"));
    q.open();
    QStringList groups;
    while (q.next())
        groups.append(q.value(0).toString());
    q.close();
    m_groups->clear();
    // With no groups, the list is disabled at index -1, so options() carries -1 and an empty text.
    if (groups.isEmpty()) {
        m_groups->setEnabled(false);
        m_groups->setCurrentIndex(-1);
        return;
    }
    // "Wszystkie" takes index 0, so in options() 0 means all groups and n means the n-th group
    // read from TrSub.
    m_groups->addItem(QStringLiteral("Wszystkie"));
    m_groups->addItems(groups);
    m_groups->setCurrentIndex(0);
    m_groups->setEnabled(true);
}

ScheduleOptions HZForm::options() const
{
    // The fields in order are the scope id (0 full, 1 remaining), the group index, the group text
    // and the instructor id (0 no, 1 yes).
    return {m_scope->checkedId(), m_groups->currentIndex(), m_groups->currentText(), m_instructor->checkedId()};
}

std::optional<ScheduleOptions> AskScheduleOptions(int cycleId)
{
    HZForm form(launcherOwner());
    form.setCycleId(cycleId);
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.options();
}
