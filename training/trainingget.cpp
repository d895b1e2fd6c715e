/*
 * Lets the user choose a training cycle in which to enrol a person. A modal dialog wraps a
 * ListWindow whose statement shows only cycles ending after today that have no enrolment row for
 * that person. The person id lives in the inner list, is mirrored in a hidden field, and is bound
 * into the statement on each reload, so setting it on a loaded list requeries it. "Get" asks the
 * list to pick, the list's picked signal accepts the dialog, and PickTraining reads the list's
 * pick result.
 */
#include "training/trainingget.h"

#include "core/clock.h"
#include "services/launchers.h"
#include "services/listwindow.h"
#include "training/trainings.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

// The list inside the picker.
class TrainingChoice : public ListWindow
{
public:
    explicit TrainingChoice(QWidget* parent) : ListWindow(parent)
    {
        setObjectName(QStringLiteral("TrainingChoice"));
        setKeyField(QStringLiteral("ID_TR"));
        // CycleColumns(false) leaves out the amount columns, which this statement does not select.
        setColumns(CycleColumns(false));
        setCommands({ListCommand::refresh(QStringLiteral("Odśwież dane"))});
        // In picking mode, the list's pick (from "Get" or the double-click the dialog describes)
        // emits picked, which the dialog turns into accept.
        setPicking(true);

        addFilterCaption(QStringLiteral("Szukaj szkolenia"));
        m_search = addSearchField(QStringLiteral("SearchEdit"), QStringLiteral("Szukaj"), 240, 248);
        addFilterCaption(QStringLiteral("Wybierz lokalizację"));
        m_place = addFilterList(QStringLiteral("PlaceList"), QStringLiteral("Wybierz lokalizację"), 240,
                                [](QComboBox* list) { TrainingFilters::fillPlaces(list); });
        addFilterCaption(QStringLiteral("Tryb szkolenia"));
        m_mode = addFilterList(QStringLiteral("ModeList"), QStringLiteral("Tryb szkolenia"), 160,
                               [](QComboBox* list) { TrainingFilters::fillModes(list); });
    }

protected:
    void opening() override
    {
        // The filter lists are filled again before the statement runs, so the place and mode
        // choices match the current tables.
        refillFilters();
        reload();
    }

    ListQuery listQuery() const override
    {
        // Date_end must be after today, so a cycle ending today is not offered. The subquery is
        // null only when the person has no TrStud row in the cycle, which hides cycles the person
        // already belongs to, resigned or not.
        ListQuery q(QStringLiteral("Select T.*, (TP.PlName||' - '||TP.PlCity) as TrPlace,"));
        q.line(QStringLiteral("(Select Count(ID_TrSub) From TrSub S Where S.ID_Tr=T.ID_Tr) as CountSub,"))
            .line(QStringLiteral(
                "(Select Count(ID_TrStud) From TrStud U Where U.ID_Tr=T.ID_Tr and Date_Inter is null) as CountStud"))
            .line(QStringLiteral("From Training T"))
            .line(QStringLiteral("left Join TrPlace TP on TP.ID_TrPlace=T.ID_TrPlace"))
            .line(QStringLiteral("Where Date_end>:dtp"))
            .line(QStringLiteral("and (Select N.id_tr from trstud N where N.id_tr=T.id_tr and N.id_persons = :idp) "
                                 "is  null"))
            .bind(QStringLiteral("dtp"), rt::today())
            .bind(QStringLiteral("idp"), m_personId);
        // The text, place and mode conditions come after the fixed Where, with the same rules as
        // in the main cycle list.
        TrainingFilters::addFilters(q, m_search->text(), m_place, m_mode);
        q.line(QStringLiteral("Order By Date_start Desc"));
        return q;
    }

public:
    // The person to be enrolled.
    int m_personId = 0;

private:
    QLineEdit* m_search;
    QComboBox* m_place;
    QComboBox* m_mode;
};

// The hidden ID_Persons field starts at "0" and is kept equal to the list's m_personId by
// setPersonId.
TrainingGet::TrainingGet(QWidget* parent) : QDialog(parent), m_person(new QLineEdit(QStringLiteral("0"), this))
{
    setObjectName(QStringLiteral("TrainingGet"));
    setWindowTitle(QStringLiteral("Wybierz zajęcia . . ."));
    setSizeGripEnabled(true);
    m_person->setObjectName(QStringLiteral("ID_Persons"));
    m_person->hide();
    m_list = new TrainingChoice(this);

    auto* getBtn = new QPushButton(QStringLiteral("Get"), this);
    getBtn->setObjectName(QStringLiteral("GetBtn"));
    getBtn->setAutoDefault(false);
    auto* exitBtn = new QPushButton(QStringLiteral("Exit"), this);
    exitBtn->setObjectName(QStringLiteral("ExitBtn"));
    exitBtn->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_person);
    buttons->addStretch();
    buttons->addWidget(getBtn);
    buttons->addWidget(exitBtn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(1000, 520);

    // "Get" does not accept the dialog itself; it only asks the list to pick.
    connect(getBtn, &QPushButton::clicked, m_list, &ListWindow::pick);
    connect(exitBtn, &QPushButton::clicked, this, &TrainingGet::reject);
    // Picking also an empty list ends the picker, with no cycle.
    connect(m_list, &ListWindow::picked, this, [this] { accept(); });
}

TrainingGet::~TrainingGet() = default;

void TrainingGet::setPersonId(int personId)
{
    // Before the list is loaded, the new id is simply used by the first reload in opening();
    // afterwards a requery is needed to show the new person's cycles.
    m_list->m_personId = personId;
    m_person->setText(QString::number(personId));
    if (m_list->loaded())
        m_list->requery();
}

int TrainingGet::personId() const
{
    return m_list->m_personId;
}

ListWindow* TrainingGet::list() const
{
    return m_list;
}

int TrainingGet::currentId() const
{
    // Guards currentId() of an empty list with 0.
    return m_list->isEmpty() ? 0 : m_list->currentId();
}

std::optional<int> PickTraining(int personId)
{
    // The first function creates the dialog, the second reads the pick from its list, and the
    // third hands it the person before it runs.
    return RunPicker([](QWidget* parent) { return new TrainingGet(parent); },
                     [](QWidget& w) { return static_cast<TrainingGet&>(w).list()->pickResult(); },
                     [personId](QWidget& w) { static_cast<TrainingGet&>(w).setPersonId(personId); });
}
