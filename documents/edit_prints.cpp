/*
 * Edits a document template (a PATTERN row) and its ordered lines (FPATTERN rows) as one record.
 * While the editor is open, it works only on line rows tagged with its own temp key. opened()
 * copies the saved lines into such rows, every line command (add, insert, edit, delete, move,
 * renumber, company header) reads and changes only rows with Temp equal to that key, and written()
 * and discarded() hand the key to m_copies for the final step. FSEQU is the line order that these
 * commands shift and renumber. A new template first shows a type panel over the header, and the
 * chosen type is stored on insert and passed to the line editor.
 */
#include "documents/edit_prints.h"

#include "core/clock.h"
#include "core/runtime.h"
#include "db/database.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "documents/edit_printsfield.h"
#include "documents/templatefile.h"
#include "documents/templatetext.h"
#include "services/launchers.h"
#include "services/listwindow.h"
#include "services/tempkeys.h"
#include "ui/fields.h"
#include "ui/griddelegate.h"
#include "ui/messages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Only the key field of the spec is filled in. EditTemplate passes this spec to RunRecordEditor,
// and the constructor passes its idField to RecordEditor.
const EditorSpec TemplateSpec{{}, {}, {}, QStringLiteral("ID_PATTERN")};

// Both the index of "Nagłówek z logo firmy" in KindCaptions and the FKIND value that
// addCompanyHeader() stores and looks for.
constexpr int HeaderKind = 5;

// chosenKind() returns a position in this list, so its order must stay in step with the FKIND
// values, as HeaderKind shows for the last entry.
const QStringList KindCaptions{QStringLiteral("Pole tekstowe"), QStringLiteral("Pole tekstowe z danymi"),
                               QStringLiteral("Paragraf"),      QStringLiteral("Puste pole"),
                               QStringLiteral("Linia pozioma"), QStringLiteral("Nagłówek z logo firmy")};

// The text column draws the placeholder marks as the line editor does.
class ContentDelegate : public GridDelegate
{
public:
    using GridDelegate::GridDelegate;

protected:
    // The column number is ignored. The delegate is installed only on the content column.
    void drawCellText(QPainter* painter, const QRect& rect, int, const QString& text) const override
    {
        TemplateMarks::drawLine(painter, rect, text);
    }
};

// The position in this list is the PATTERN_TYPE that insert() stores and that loaded() reads back.
const QStringList TypeCaptions{
    QStringLiteral("Tylko tekst"), QStringLiteral("Tekst + dane osoby (student / pracownik)"),
    QStringLiteral("Tekst + dane urządzenia"), QStringLiteral("Tekst + dane szkolenia + dane uczestnika"),
    QStringLiteral("Tekst + dane zadania")};

} // namespace

// m_copies gets five statements, in this order: read a template's lines, insert one copy, delete a
// template's lines, move rows of a temp key to a template, and delete rows of a temp key. Their
// parameters are bound in opened(), written() and discarded().
Edit_Prints::Edit_Prints(QWidget* parent)
    : RecordEditor(TemplateSpec.idField, parent),
      m_copies({QStringLiteral("Select * From FPATTERN Where ID_PATTERN="),
                QStringLiteral("Insert Into FPATTERN "
                               "(Temp,FSEQU,FKIND,CONTENT,ALIGN,Font,FontR,FontB,FontI,FontU,FontS,TDate,AsBarCode)\n"
                               "Values (:p0,:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,:p11,:barc)"),
                QStringLiteral("Delete From FPATTERN\nWhere ID_PATTERN=:p0"),
                QStringLiteral("Update FPATTERN Set ID_PATTERN=:p0\nWhere Temp=:p1"),
                QStringLiteral("Delete From FPATTERN Where Temp=:p0")}),
      m_header(new QWidget(this))
{
    setObjectName(QStringLiteral("Edit_Prints"));
    setWindowTitle(QStringLiteral("Edycja wzorca"));
    // Every line query below filters on this key, so the key must be set before the grid is first
    // queried.
    setTempKey(ShortTempKey());
    m_copies.setKey(tempKey());

    // Created in the order the Tab key visits them.
    m_docType = textField(m_header, QStringLiteral("DOC_TYPE"), 100);
    m_description = textField(m_header, QStringLiteral("DESCRIPTION"), 250);
    auto* headerForm = new QFormLayout(m_header);
    headerForm->setContentsMargins(0, 0, 0, 0);
    headerForm->addRow(QStringLiteral("Rodzaj dokumentu"), m_docType);
    headerForm->addRow(QStringLiteral("Opis dokumentu"), m_description);

    m_lines = new ListGrid(QStringLiteral("LinesGrid"), nullptr, this);
    m_lines->setKeyField(QStringLiteral("ID_FP"));
    m_lines->setColumns({
        {QStringLiteral("FSEQU"), QStringLiteral("Lp."), 50, ColumnSpec::Format::Integer},
        {QStringLiteral("CONTENT"), QStringLiteral("Treść"), 520},
    });
    // The grid shows only this editor's working copies, in FSEQU order.
    m_lines->setQuery([this] {
        ListQuery query(QStringLiteral("Select * From FPATTERN"));
        query.line(QStringLiteral("Where Temp=:p0")).line(QStringLiteral("Order by FSEQU Asc"));
        query.bind(QStringLiteral("p0"), tempKey());
        return query;
    });
    // Column 1 is CONTENT, the second column declared above.
    m_lines->view()->setItemDelegateForColumn(1, new ContentDelegate(m_lines->view()));
    m_lines->setCommands({
        {.name = QStringLiteral("MoveUpItem"),
         .menuText = QStringLiteral("Przenieś wyżej"),
         .run = [this] { MoveUp(); }},
        {.name = QStringLiteral("MoveDownItem"),
         .menuText = QStringLiteral("Przenieś niżej"),
         .run = [this] { MoveDown(); }},
        {.name = QStringLiteral("RenumberItem"),
         .menuText = QStringLiteral("Przenumeruj kolejność"),
         .run = [this] { Renumber(); }},
    });
    connect(m_lines, &ListGrid::activated, this, [this] { EditBtnClick(); });
    // The read-only pane below the grid shows the current line's full content. It is refreshed
    // both when the row changes and after every reload.
    connect(m_lines, &ListGrid::currentRowChanged, this, [this] { showCurrentContent(); });
    connect(m_lines, &ListGrid::reloaded, this, [this] { showCurrentContent(); });

    m_content = new TemplateTextEdit(this, QStringLiteral("FullContent"), 1500);
    m_content->setReadOnly(true);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_lines);
    splitter->addWidget(m_content);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    m_kind = listField(this, QStringLiteral("FieldKind"), false);
    m_kind->addItems(KindCaptions);
    const auto button = [this](const char* name, const QString& text, void (Edit_Prints::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    auto* commands = new QHBoxLayout;
    commands->addWidget(new QLabel(QStringLiteral("Rodzaj pola"), this));
    commands->addWidget(m_kind);
    commands->addWidget(button("AddBtn", QStringLiteral("Dodaj "), &Edit_Prints::AddBtnClick));
    commands->addWidget(button("InsertBtn", QStringLiteral("Wstaw"), &Edit_Prints::InsertBtnClick));
    commands->addWidget(button("EditBtn", QStringLiteral("Edytuj"), &Edit_Prints::EditBtnClick));
    commands->addWidget(button("DelBtn", QStringLiteral("Usuń"), &Edit_Prints::DelBtnClick));
    commands->addStretch();

    auto* body = new QVBoxLayout;
    body->addWidget(m_header);
    body->addWidget(splitter, 1);
    body->addLayout(commands);
    setBody(body, 1);
    saveButton()->setText(QStringLiteral("&Zapisz"));
    cancelButton()->setText(QStringLiteral("&Anuluj"));

    // The type panel of a new template lies over the header.
    m_typePanel = new QFrame(this);
    m_typePanel->setObjectName(QStringLiteral("TypePanel"));
    m_typePanel->setFrameShape(QFrame::StyledPanel);
    m_typePanel->setAutoFillBackground(true);
    auto* typeBox = new QGroupBox(QStringLiteral("   Wybierz rodzaj wzorca dokumentu   "), m_typePanel);
    m_type = listField(typeBox, QStringLiteral("PatternType"), false);
    m_type->addItems(TypeCaptions);
    auto* confirm = new QPushButton(QStringLiteral("Zatwiedź"), typeBox);
    confirm->setObjectName(QStringLiteral("ConfirmTypeBtn"));
    confirm->setAutoDefault(false);
    connect(confirm, &QPushButton::clicked, this, &Edit_Prints::ConfirmType);
    auto* typeRow = new QHBoxLayout(typeBox);
    typeRow->addWidget(m_type, 1);
    typeRow->addWidget(confirm);
    auto* panelLayout = new QVBoxLayout(m_typePanel);
    panelLayout->addWidget(typeBox);
    // The panel stays hidden until opening() finds that a new record is being created.
    m_typePanel->hide();

    resize(900, 600);

    FieldBinder& f = fields();
    f.text(m_docType, QStringLiteral("DOC_TYPE"), QStringLiteral("p0"));
    f.text(m_description, QStringLiteral("DESCRIPTION"), QStringLiteral("p1"));
    // DATE_E and Operator are written as today's date and the current user on every save, whatever
    // the form shows.
    f.value(QStringLiteral("p2"), [] { return QVariant(rt::today()); });
    f.value(QStringLiteral("p3"), [] { return QVariant(rt::values().CurrentUserName); });
    setLoadSql({QStringLiteral("Select * From PATTERN"), QStringLiteral("Where ID_PATTERN=")});
    setWriteSql({QStringLiteral("Update PATTERN Set DOC_TYPE=:p0,DESCRIPTION=:p1,DATE_E=:p2,Operator=:p3"),
                 QStringLiteral("Where ID_PATTERN=")});
    // Lines attached to a template that another workstation deleted meanwhile
    // would belong to nothing.
    setMissingRecordText([](int id) {
        return QStringLiteral("Wzorzec nr %1 został w międzyczasie usunięty. Zmian nie zapisano.").arg(id);
    });
}

Edit_Prints::~Edit_Prints() = default;

int Edit_Prints::patternType() const
{
    // For a new template the type comes from the panel. For an existing one it comes from the
    // stored PATTERN_TYPE, even if the combo shows a clamped value.
    return createsRecord() ? m_type->currentIndex() : m_loadedType;
}

bool Edit_Prints::typePanelShown() const
{
    return !m_typePanel->isHidden();
}

void Edit_Prints::opening()
{
    // A new template starts with the first type selected. Its header fields stay disabled until
    // ConfirmType() hides the panel.
    if (createsRecord()) {
        m_type->setCurrentIndex(0);
        m_typePanel->show();
        m_typePanel->raise();
        m_header->setEnabled(false);
        placeTypePanel();
    }
}

void Edit_Prints::loaded(const db::Query& row)
{
    m_loadedType = row.value(QStringLiteral("PATTERN_TYPE")).toInt();
    // The combo index is clamped, while m_loadedType keeps the stored value. For example, a stored
    // 9 shows the last caption (index 4), but patternType() still returns 9.
    m_type->setCurrentIndex(qBound(0, m_loadedType, int(TypeCaptions.size()) - 1));
}

void Edit_Prints::opened()
{
    // Only a saved template has lines to copy. Each copy gets the temp key and today's date in
    // TDate, and takes all other columns from the original.
    if (recordId() > 0) {
        const QDate today = rt::today();
        const QString key = tempKey();
        m_copies.copy(recordId(), [today, key](const QVariantHash& row, db::Query& insert) {
            insert.bind(QStringLiteral("p0"), key);
            insert.bind(QStringLiteral("p1"), row.value(QStringLiteral("FSEQU")));
            insert.bind(QStringLiteral("p2"), row.value(QStringLiteral("FKIND")));
            insert.bind(QStringLiteral("p3"), row.value(QStringLiteral("CONTENT")));
            insert.bind(QStringLiteral("p4"), row.value(QStringLiteral("ALIGN")));
            insert.bind(QStringLiteral("p5"), row.value(QStringLiteral("FONT")));
            insert.bind(QStringLiteral("p6"), row.value(QStringLiteral("FONTR")));
            insert.bind(QStringLiteral("p7"), row.value(QStringLiteral("FONTB")));
            insert.bind(QStringLiteral("p8"), row.value(QStringLiteral("FONTI")));
            insert.bind(QStringLiteral("p9"), row.value(QStringLiteral("FONTU")));
            insert.bind(QStringLiteral("p10"), row.value(QStringLiteral("FONTS")));
            insert.bind(QStringLiteral("p11"), today);
            insert.bind(QStringLiteral("barc"), row.value(QStringLiteral("ASBARCODE")));
        });
    }
    m_lines->requery();
    // While the type panel covers the header, the document type field is disabled, so it does not
    // take focus.
    if (!typePanelShown())
        m_docType->setFocus();
}

void Edit_Prints::ConfirmType()
{
    m_typePanel->hide();
    m_header->setEnabled(true);
    m_docType->setFocus();
}

void Edit_Prints::placeTypePanel()
{
    // resizeEvent can arrive before the constructor has created the panel.
    if (!m_typePanel)
        return;
    // The panel spans the full width and reaches 8 pixels below the header, or its own preferred
    // height if that is taller. This keeps the disabled header fields covered.
    const int height = qMax(m_header->geometry().bottom() + 8, m_typePanel->sizeHint().height());
    m_typePanel->setGeometry(0, 0, width(), height);
}

void Edit_Prints::resizeEvent(QResizeEvent* event)
{
    RecordEditor::resizeEvent(event);
    placeTypePanel();
}

int Edit_Prints::chosenKind() const
{
    // With no selection the combo index is -1, which is treated as kind 0.
    return qMax(0, m_kind->currentIndex());
}

void Edit_Prints::guarded(const std::function<void()>& action)
{
    // Every database step of the line commands runs through this wrapper.
    ListWindow::guarded(action);
}

bool Edit_Prints::addCompanyHeader()
{
    bool added = false;
    guarded([&] {
        db::Query q(&DM().DB_Corvex);
        // A template holds at most one company header, so an existing one ends the command with
        // false.
        q.setSql(QStringLiteral("Select FSEQU From FPATTERN where FKIND=5 and Temp=:p0"));
        q.bind(QStringLiteral("p0"), tempKey());
        q.open();
        const bool present = q.next();
        q.close();
        if (present)
            return;
        // Both or neither: a header squeezed in must not leave a gap at 1.
        db::Transaction transaction(DM().DB_Corvex);
        q.setSql(QStringLiteral("Update FPATTERN Set FSEQU=FSEQU+1"));
        q.addLine(QStringLiteral("Where Temp=:p0 and FSEQU>0"));
        q.bind(QStringLiteral("p0"), tempKey());
        q.exec();
        q.setSql(QStringLiteral("Insert Into FPATTERN (FSEQU,FKIND,Temp,CONTENT) Values (1,5,:p0,:p1)"));
        q.bind(QStringLiteral("p0"), tempKey());
        q.bind(QStringLiteral("p1"), QStringLiteral("Nagłówek firmowy"));
        q.exec();
        transaction.commit();
        added = true;
    });
    // The grid is queried again only when something changed.
    if (added)
        m_lines->requery();
    return added;
}

void Edit_Prints::newLine(int position, bool insertMark)
{
    // A positive result is the id of the saved line, which is then selected after the reload. Zero
    // or below leaves the grid as it was.
    const int id = EditTemplateLine(true, 0, tempKey(), chosenKind(), position, insertMark, patternType());
    if (id > 0)
        m_lines->reloadAndLocate(id);
}

void Edit_Prints::AddBtnClick()
{
    if (chosenKind() == HeaderKind) {
        addCompanyHeader();
        return;
    }
    int position = 0;
    guarded([&] {
        db::Query q(&DM().DB_Corvex);
        // Appends after the highest FSEQU. In an empty template Max gives NULL, which toInt turns
        // into 0, so the first line gets position 1.
        q.setSql(QStringLiteral("Select Max(FSEQU) as LKol From FPATTERN"));
        q.addLine(QStringLiteral("Where Temp=:p0"));
        q.bind(QStringLiteral("p0"), tempKey());
        q.open();
        position = (q.next() ? q.value(0).toInt() : 0) + 1;
        q.close();
    });
    // Position stays 0 if the query inside guarded() did not finish, so no line editor opens.
    if (position > 0)
        newLine(position, false);
}

void Edit_Prints::InsertBtnClick()
{
    if (chosenKind() == HeaderKind) {
        addCompanyHeader();
        return;
    }
    // On an empty list the new line is the first one.
    const bool any = !m_lines->isEmpty() && m_lines->currentRow() >= 0;
    // Inserts at the current line's FSEQU, and passes insertMark as true only when a current line
    // exists. qMax turns a position of 0 into 1.
    const int position = any ? m_lines->currentValue(QStringLiteral("FSEQU")).toInt() : 1;
    newLine(qMax(1, position), any);
}

void Edit_Prints::EditBtnClick()
{
    if (m_lines->isEmpty() || m_lines->currentRow() < 0)
        return;
    // Company header lines cannot be opened in the line editor. They can only be moved or deleted.
    if (m_lines->currentValue(QStringLiteral("FKIND")).toInt() == HeaderKind)
        return;
    const int id = m_lines->currentId();
    // The kind passed is the one currently chosen in the combo, not the line's own FKIND.
    if (EditTemplateLine(false, id, tempKey(), chosenKind(), 0, false, patternType()) > 0)
        m_lines->reloadAndLocate(id);
}

void Edit_Prints::DelBtnClick()
{
    if (m_lines->isEmpty() || m_lines->currentRow() < 0)
        return;
    if (!Msg::question(QStringLiteral("Czy na pewno chcesz usunąć pozycję?")))
        return;
    const int id = m_lines->currentId();
    const QVariant position = m_lines->currentValue(QStringLiteral("FSEQU"));
    guarded([&] {
        db::Transaction transaction(DM().DB_Corvex);
        db::Query q(&DM().DB_Corvex);
        q.setSql(QStringLiteral("Delete From FPATTERN where ID_FP=") + QString::number(id));
        q.exec();
        q.setSql(QStringLiteral("Update FPATTERN Set FSEQU=FSEQU-1"));
        q.addLine(QStringLiteral("Where Temp=:p0 and FSEQU>=:p1"));
        q.bind(QStringLiteral("p0"), tempKey());
        q.bind(QStringLiteral("p1"), position);
        q.exec();
        transaction.commit();
    });
    // The grid keeps the same row position after the reload, because the deleted line's id no
    // longer exists to be located.
    m_lines->reloadKeepingPosition();
}

void Edit_Prints::swapWith(int otherRow)
{
    const int row = m_lines->currentRow();
    const QueryModel* model = m_lines->model();
    if (row < 0 || otherRow < 0 || otherRow >= model->rowCount())
        return;
    const int id = m_lines->currentId();
    const QVariant mine = model->value(row, QStringLiteral("FSEQU"));
    const QVariant theirs = model->value(otherRow, QStringLiteral("FSEQU"));
    const int otherId = model->value(otherRow, QStringLiteral("ID_FP")).toInt();
    // Two rows with equal FSEQU would swap to the same values, so nothing is written. Renumber()
    // gives them distinct positions.
    if (mine == theirs)
        return;
    guarded([&] {
        db::Transaction transaction(DM().DB_Corvex);
        db::Query q(&DM().DB_Corvex);
        // The two FSEQU values are exchanged inside one transaction. The current line takes the
        // other row's value, and the other row takes the current line's value.
        for (const auto& [sequ, line] : {std::pair{theirs, id}, std::pair{mine, otherId}}) {
            q.setSql(QStringLiteral("Update FPATTERN Set FSEQU=:p0 Where ID_FP=:p1"));
            q.bind(QStringLiteral("p0"), sequ);
            q.bind(QStringLiteral("p1"), line);
            q.exec();
        }
        transaction.commit();
    });
    // The moved line stays selected at its new row.
    m_lines->reloadAndLocate(id);
}

void Edit_Prints::MoveUp()
{
    if (m_lines->isEmpty() || m_lines->currentRow() < 0)
        return;
    // A line already at position 1 stays where it is. For the top row, swapWith() would also
    // reject the index -1.
    if (m_lines->currentValue(QStringLiteral("FSEQU")).toInt() == 1)
        return;
    swapWith(m_lines->currentRow() - 1);
}

void Edit_Prints::MoveDown()
{
    if (m_lines->isEmpty() || m_lines->currentRow() < 0)
        return;
    // On the last row the target index equals rowCount(), which swapWith() rejects.
    swapWith(m_lines->currentRow() + 1);
}

void Edit_Prints::Renumber()
{
    if (m_lines->isEmpty())
        return;
    const int id = m_lines->currentId();
    guarded([&] {
        // The order of the grid: its own statement read to the end.
        QList<int> ids;
        // The ids are read in grid order before the transaction starts, then numbered 1 to n. For
        // example, FSEQU values 2, 5, 5 and 9 become 1, 2, 3 and 4. The two fives keep the order
        // the database returned them in.
        db::Query read(&DM().DB_Corvex);
        read.setSql(QStringLiteral("Select * From FPATTERN"));
        read.addLine(QStringLiteral("Where Temp=:p0"));
        read.addLine(QStringLiteral("Order by FSEQU Asc"));
        read.bind(QStringLiteral("p0"), tempKey());
        read.open();
        while (read.next())
            ids.append(read.asInt(QStringLiteral("ID_FP")));
        read.close();
        db::Transaction transaction(DM().DB_Corvex);
        db::Query q(&DM().DB_Corvex);
        for (int i = 0; i < ids.size(); ++i) {
            q.setSql(QStringLiteral("Update FPATTERN Set FSEQU=:p0 Where ID_FP=:p1"));
            q.bind(QStringLiteral("p0"), i + 1);
            q.bind(QStringLiteral("p1"), ids.at(i));
            q.exec();
        }
        transaction.commit();
    });
    m_lines->reloadAndLocate(id);
}

void Edit_Prints::showCurrentContent()
{
    if (m_lines->isEmpty() || m_lines->currentRow() < 0)
        m_content->clear();
    else
        m_content->setContent(m_lines->currentValue(QStringLiteral("CONTENT")).toString());
}

int Edit_Prints::insert(db::Query& q)
{
    // The new PATTERN row carries the editor's temp key. The query after the pause looks up its id
    // through that key, and any other row using the same key would break the lookup.
    q.setSql(QStringLiteral("Insert Into PATTERN (ID_COMPANY,DATE_C,Temp,PATTERN_TYPE)"));
    q.addLine(QStringLiteral("Values (:p0,:p1,:p2,:p3)"));
    q.bind(QStringLiteral("p0"), 1);
    q.bind(QStringLiteral("p1"), rt::today());
    q.bind(QStringLiteral("p2"), tempKey());
    q.bind(QStringLiteral("p3"), patternType());
    q.exec();
    TemplateFile::pause(TemplateFile::PauseAfterNewTemplate);
    q.setSql(QStringLiteral("Select ID_PATTERN From PATTERN"));
    q.addLine(QStringLiteral("Where Temp=:p0"));
    q.bind(QStringLiteral("p0"), tempKey());
    q.open();
    const int id = q.next() ? q.value(0).toInt() : 0;
    q.close();
    // If no row is found for the key, an error is thrown instead of returning id 0.
    if (id <= 0)
        throw db::DbError(QStringLiteral("Baza danych nie zwróciła identyfikatora nowego wzorca."));
    return id;
}

void Edit_Prints::written(db::Query& q, int id)
{
    // Binds p0 to the saved template id and p1 to this editor's key, the parameters of m_copies'
    // delete and move statements.
    m_copies.commit(q, {{QStringLiteral("p0"), id}, {QStringLiteral("p1"), tempKey()}});
}

EditorLogEntry Edit_Prints::logEntry(int, bool) const
{
    return {};
}

void Edit_Prints::discarded()
{
    // Binds p0 to this editor's key, the parameter of m_copies' statement that deletes rows of a
    // temp key, so the working copies are removed.
    m_copies.discard({{QStringLiteral("p0"), tempKey()}});
}

int EditTemplate(bool isNew, int id)
{
    return RunRecordEditor<Edit_Prints>(TemplateSpec, isNew, id);
}
