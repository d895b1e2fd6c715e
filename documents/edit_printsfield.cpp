/*
 * Edits one template line stored as an FPATTERN row, which is plain text, text with data fields, a
 * paragraph sign, an empty line or a rule. The kind picks the page shown in a stacked widget, so
 * the Kind values must match the order the pages are added in the constructor. The field catalogs
 * in TemplateLineText fill the panels on the data page, and a chosen field is inserted into the
 * text as a placeholder. The binder maps the controls to the parameters of the write statement.
 * For a new line, insert() first creates the row under the template's editing key, using the
 * context that EditTemplateLine passes in hidden fields.
 */
#include "documents/edit_printsfield.h"

#include "core/clock.h"
#include "db/query.h"
#include "documents/templatetext.h"
#include "services/launchers.h"
#include "ui/fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtMath>

namespace TemplateLineText {

// A field with no prefix (only the print date and time fields) is wrapped in DateMark. Any other
// field is written as DataMark, prefix, DataMark, name, DataMark; for example the company name
// gives DataMark + "Cy" + DataMark + "FullName" + DataMark.
QString Field::placeholder() const
{
    if (prefix.isEmpty())
        return DateMark + name + DateMark;
    return DataMark + prefix + DataMark + name + DataMark;
}

namespace {
// Builds fields that share one prefix. Captions are given as UTF-16 literals so the Polish letters
// survive; column names are Latin-1.
QList<Field> fieldList(const QString& prefix, std::initializer_list<std::pair<const char16_t*, const char*>> entries)
{
    QList<Field> list;
    for (const auto& [caption, column] : entries)
        list.append({QString::fromUtf16(caption), prefix, QString::fromLatin1(column)});
    return list;
}
} // namespace

// Built once on first use and kept for the program's lifetime, which fieldPanel relies on when it
// stores a pointer to the list.
const QList<Field>& companyFields()
{
    static const QList<Field> fields = [] {
        QList<Field> list = fieldList(QStringLiteral("Cy"), {{u"Nazwa firma", "FullName"},
                                                             {u"Adres", "Address"},
                                                             {u"Kod pocztowy", "ZIP"},
                                                             {u"Poczta / Miejscowość", "PostOffice"},
                                                             {u"NIP", "TAXNR"},
                                                             {u"Regon", "Regon"},
                                                             {u"Nr telefonu", "Phone"},
                                                             {u"Nr Faksu", "Fax"},
                                                             {u"Adres e-mail", "Email"},
                                                             {u"Adres WWW", "WWW"},
                                                             {u"Regułka RODO", "RODO1"}});
        // The three print date and time fields have an empty prefix, so placeholder() marks them
        // with DateMark instead of DataMark.
        list.append({QStringLiteral("Data wydruku krótka"), {}, QStringLiteral("zDataShort")});
        list.append({QStringLiteral("Data wydruku długa"), {}, QStringLiteral("zDataLong")});
        list.append({QStringLiteral("Godzina wydruku"), {}, QStringLiteral("zCzas")});
        return list;
    }();
    return fields;
}

const QList<Field>& personFields()
{
    static const QList<Field> fields =
        fieldList(QStringLiteral("Ps"), {{u"Imię", "PName"},
                                         {u"Nazwisko", "PSurName"},
                                         {u"Funkcja", "PFunction"},
                                         {u"Adres", "Address"},
                                         {u"Kod pocztowy", "ZIP"},
                                         {u"Poczta / Miejscowość", "City"},
                                         {u"Adres do koresponencji", "CAddress"},
                                         {u"Kod pocztowy do koresponencji", "CZIP"},
                                         {u"Poczta / Miejscowość do koresponencji", "CCity"},
                                         {u"Nr telefonu", "Tel1"},
                                         {u"Adres e-mail", "Mail1"},
                                         {u"Nr Pesel", "PersonNr"},
                                         {u"Nr dowodu osobistego", "iDcard"}});
    return fields;
}

const QList<Field>& deviceFields()
{
    static const QList<Field> fields =
        fieldList(QStringLiteral("Dv"), {{u"Marka", "Brand"},
                                         {u"Model", "Model"},
                                         {u"Nr seryjny", "Serial"},
                                         {u"Nr ewidencyjny", "REGISTRATION"},
                                         {u"Rodzaj / typ urządzenia", "Type"},
                                         {u"Zainstalowane opcje", "Options"},
                                         {u"Miejsce pracy / postoju", "WORKPLACE"},
                                         {u"Licznik 1", "Counter1"},
                                         {u"Licznik 2", "Counter2"},
                                         {u"Uwagi", "COMMENTS"},
                                         {u"Data sprzedaży / instalacji", "INSTALLATION"},
                                         {u"Gwarancja w miesiącach", "WARRANTY"},
                                         {u"Gwarancja w jednostkach", "WARRANTY2"},
                                         {u"Data końca gwarancji", "WARRANTY_TO"},
                                         {u"Data ost. serwisu", "LAST_W"}});
    return fields;
}

const QList<Field>& trainingFields()
{
    // Each entry carries its own prefix because the training data spans several sources, so
    // fieldList, which takes one prefix, cannot be used here.
    static const QList<Field> fields = [] {
        QList<Field> list;
        const struct
        {
            const char16_t* caption;
            const char* prefix;
            const char* column;
        } entries[] = {
            {u"Mazwa szkolenia", "Tr", "TrName"},
            {u"Tryb szkolenia", "Tr", "TrMode"},
            {u"Data ropzoczęcia", "Tr", "DATE_START"},
            {u"Data zakończenia", "Tr", "DATE_END"},
            {u"Nazwa placówki prowadzącej zajęcia", "Tpc", "PlName"},
            {u"Adres placówki prowadzącej zajęcia", "Tpc", "PlAddress"},
            {u"Miejscowość placówki prowadzącej zajęcia", "Tpc", "PlCity"},
            {u"Opis / uwagi", "Tr", "Description"},
            {u"Data podpisania umowy", "Tp", "DATE_CONTR"},
            {u"Numer umowy", "Tp", "CONTRACT"},
        };
        for (const auto& e : entries)
            list.append({QString::fromUtf16(e.caption), QString::fromLatin1(e.prefix), QString::fromLatin1(e.column)});
        return list;
    }();
    return fields;
}

} // namespace TemplateLineText

namespace {

// Only the id column is given; the load and write statements are set in the constructor.
const EditorSpec LineSpec{{}, {}, {}, QStringLiteral("ID_FP")};

// Maximum length of a line's text, passed to both text boxes and used for the remaining-characters
// counters.
constexpr int ContentLength = 1500;
// Font sizes offered in the list, in ascending order; selectSize depends on that order when it
// slots in a size the list lacks.
const int Sizes[] = {6, 8, 9, 10, 12, 14, 16, 18, 20, 24, 36};
constexpr int DefaultSize = 10;

// Each value is also the index of the kind's page in m_pages and is stored in FKIND.
enum Kind { Text = 0, DataText = 1, Paragraph = 2, Empty = 3, Rule = 4 };

// "Grubość linii": an emptied field becomes 1 when it is left.
class LineWidthBox : public QSpinBox
{
public:
    explicit LineWidthBox(QWidget* parent) : QSpinBox(parent)
    {
        // CorrectToNearestValue pulls typed values outside 1–12 back into range, so 20 becomes 12.
        // fixup below handles an emptied field, which has no nearest value.
        setRange(1, 12);
        setValue(1);
        setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    }
    void fixup(QString& input) const override
    {
        if (input.trimmed().isEmpty())
            input = QStringLiteral("1");
        else
            QSpinBox::fixup(input);
    }
};

} // namespace

Edit_PrintsField::Edit_PrintsField(QWidget* parent) : RecordEditor(LineSpec.idField, parent)
{
    setObjectName(QStringLiteral("Edit_PrintsField"));
    setWindowTitle(QStringLiteral("Edycja pola wzorca"));
    // Context for the line, which EditTemplateLine fills. The values given here are the defaults
    // when nothing else is set.
    addHiddenField(QStringLiteral("FKIND"), QStringLiteral("0"));
    addHiddenField(QStringLiteral("FSEQU"), QStringLiteral("1"));
    addHiddenField(QStringLiteral("InsertMark"), QStringLiteral("0"));
    addHiddenField(QStringLiteral("Temp"));
    addHiddenField(QStringLiteral("PatternType"), QStringLiteral("0"));

    // Created in the order the Tab key visits them.
    auto* style = new QGroupBox(QStringLiteral("Styl czcionki"), this);
    m_bold = checkField(style, QStringLiteral("FontB"), QStringLiteral("Pogrubiony"));
    m_italic = checkField(style, QStringLiteral("FontI"), QStringLiteral("Kursywa"));
    m_underline = checkField(style, QStringLiteral("FontU"), QStringLiteral("Podkreślony"));
    m_strikeOut = checkField(style, QStringLiteral("FontS"), QStringLiteral("Przekreślony"));
    auto* styleLayout = new QVBoxLayout(style);
    for (QCheckBox* box : {m_bold, m_italic, m_underline, m_strikeOut})
        styleLayout->addWidget(box);
    m_size = listField(this, QStringLiteral("FontR"), false);
    // Each entry keeps the size as item data, so findData and currentData work with numbers, not
    // text.
    for (int size : Sizes)
        m_size->addItem(QString::number(size), size);
    selectSize(DefaultSize);
    m_align = listField(this, QStringLiteral("ALIGN"), false);
    m_align->addItems({QStringLiteral("Lewo"), QStringLiteral("Środek"), QStringLiteral("Prawo")});
    m_barcode = checkField(this, QStringLiteral("AsBarCode"), QStringLiteral("Jako kod kreskowy"));
    auto* format = new QFormLayout;
    format->addRow(QStringLiteral("Rozmiar czcionki"), m_size);
    format->addRow(QStringLiteral("Wyrównanie tekstu"), m_align);
    format->addRow(QString(), m_barcode);
    auto* top = new QHBoxLayout;
    top->addWidget(style);
    top->addLayout(format);
    top->addStretch();

    // Pages are added in Kind order (0 to 4); showKind selects a page by the kind value directly.
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("Pages"));

    // Kind 0: plain text.
    auto* page0 = new QWidget(m_pages);
    m_text0 = new TemplateTextEdit(page0, QStringLiteral("Text0"), ContentLength);
    m_text0->setTabChangesFocus(false);
    m_left0 = new QLabel(page0);
    m_left0->setObjectName(QStringLiteral("Left0"));
    auto* count0 = new QHBoxLayout;
    count0->addWidget(new QLabel(QStringLiteral("Pozostało znaków:"), page0));
    count0->addWidget(m_left0);
    count0->addStretch();
    auto* layout0 = new QVBoxLayout(page0);
    layout0->addWidget(m_text0, 1);
    layout0->addLayout(count0);
    m_pages->addWidget(page0);

    // Kind 1: text with data fields.
    auto* page1 = new QWidget(m_pages);
    m_text1 = new TemplateTextEdit(page1, QStringLiteral("Text1"), ContentLength);
    m_text1->setTabChangesFocus(false);
    m_left1 = new QLabel(page1);
    m_left1->setObjectName(QStringLiteral("Left1"));
    auto* count1 = new QHBoxLayout;
    count1->addWidget(new QLabel(QStringLiteral("Pozostało znaków"), page1));
    count1->addWidget(m_left1);
    count1->addStretch();
    m_companyPanel =
        fieldPanel(page1, "CompanyFields", QStringLiteral("Dane firmowe / czasu"), TemplateLineText::companyFields());
    m_personPanel = fieldPanel(page1, "PersonFields", QStringLiteral("Dane osobowe"), TemplateLineText::personFields());
    m_devicePanel =
        fieldPanel(page1, "DeviceFields", QStringLiteral("Dane urządzenia"), TemplateLineText::deviceFields());
    m_trainingPanel =
        fieldPanel(page1, "TrainingFields", QStringLiteral("Dane szkolenia"), TemplateLineText::trainingFields());
    auto* panels = new QHBoxLayout;
    for (QGroupBox* panel : {m_companyPanel, m_personPanel, m_devicePanel, m_trainingPanel})
        panels->addWidget(panel);
    auto* layout1 = new QVBoxLayout(page1);
    layout1->addWidget(m_text1, 1);
    layout1->addLayout(count1);
    layout1->addLayout(panels, 1);
    m_pages->addWidget(page1);

    // Kind 2: the paragraph sign.
    auto* page2 = new QWidget(m_pages);
    auto* sign = new QLabel(QStringLiteral("§"), page2);
    QFont big = sign->font();
    big.setPointSize(36);
    sign->setFont(big);
    auto* layout2 = new QVBoxLayout(page2);
    layout2->addWidget(sign, 0, Qt::AlignCenter);
    m_pages->addWidget(page2);

    // Kind 3: nothing to edit.
    m_pages->addWidget(new QWidget(m_pages));

    // Kind 4: the line's thickness.
    auto* page4 = new QWidget(m_pages);
    m_lineWidth = new LineWidthBox(page4);
    m_lineWidth->setObjectName(QStringLiteral("LineWidth"));
    m_lineWidth->setMaximumWidth(80);
    auto* layout4 = new QFormLayout(page4);
    layout4->addRow(QStringLiteral("Grubość linii"), m_lineWidth);
    m_pages->addWidget(page4);

    // The notes show the mark as the text box draws it.
    auto* markSample = new QLabel(this);
    markSample->setObjectName(QStringLiteral("MarkSample"));
    {
        const QFontMetricsF metrics(markSample->font());
        // The pixmap is sized from the label font's metrics so the sample mark matches the label
        // text next to it.
        QPixmap sample(qCeil(TemplateMarks::width(metrics)), qCeil(metrics.height()));
        sample.fill(Qt::transparent);
        QPainter painter(&sample);
        TemplateMarks::draw(&painter, QRectF(QPointF(0, 0), QSizeF(sample.size())), TemplateMarks::DataMark);
        markSample->setPixmap(sample);
    }
    auto* note1 = new QLabel(QStringLiteral("Tekst zaznaczony kropkami (nazwa pola między dwiema kropkami) to "
                                            "pole pobierane z bazy danych."),
                             this);
    auto* note2 = new QLabel(QStringLiteral("Usuwając pole z treści usuń obie kropki. Usunięcie jednej spowodowoduje "
                                            "niewłaściwe generowanie treści dokumentu."),
                             this);
    for (QLabel* note : {note1, note2})
        note->setWordWrap(true);

    auto* noteLine = new QHBoxLayout;
    noteLine->addWidget(markSample, 0, Qt::AlignTop);
    noteLine->addWidget(note1, 1);
    auto* body = new QVBoxLayout;
    body->addLayout(top);
    body->addWidget(m_pages, 1);
    body->addLayout(noteLine);
    body->addWidget(note2);
    setBody(body, 1);
    saveButton()->setText(QStringLiteral("&Zapisz"));
    cancelButton()->setText(QStringLiteral("&Anuluj"));
    resize(860, 620);

    // Both counters are refreshed whenever either text changes. The call below sets their starting
    // values before any text is typed.
    connect(m_text0, &QPlainTextEdit::textChanged, this, &Edit_PrintsField::countLeft);
    connect(m_text1, &QPlainTextEdit::textChanged, this, &Edit_PrintsField::countLeft);
    countLeft();

    FieldBinder& f = fields();
    // p0 to p6 and barc are the parameters of the Update statement set below. Content and size
    // come from the current kind, not from one fixed control.
    f.custom({}, QStringLiteral("p0"), {}, [this] { return contentValue(); });
    f.check(m_bold, QStringLiteral("FontB"), QStringLiteral("p1"));
    f.check(m_italic, QStringLiteral("FontI"), QStringLiteral("p2"));
    f.check(m_underline, QStringLiteral("FontU"), QStringLiteral("p3"));
    f.check(m_strikeOut, QStringLiteral("FontS"), QStringLiteral("p4"));
    f.custom({}, QStringLiteral("p5"), {}, [this] { return sizeValue(); });
    // currentIndex is -1 when nothing is selected, which is stored as 0, the left alignment.
    f.custom({}, QStringLiteral("p6"), {}, [this] { return QVariant(qMax(0, m_align->currentIndex())); });
    f.check(m_barcode, QStringLiteral("AsBarCode"), QStringLiteral("barc"));
    // Both statements end with "Where ID_FP=" so the record's id can follow it.
    setLoadSql({QStringLiteral("Select * From FPATTERN"), QStringLiteral("Where ID_FP=")});
    setWriteSql(
        {QStringLiteral("Update FPATTERN Set"),
         QStringLiteral("CONTENT=:p0,FontB=:p1,FontI=:p2,FontU=:p3,FontS=:p4,FontR=:p5,ALIGN=:p6,AsBarCode=:barc"),
         QStringLiteral("Where ID_FP=")});
}

Edit_PrintsField::~Edit_PrintsField() = default;

// List rows are added in the same order as the field list, so a row number is also an index into
// `fields`.
QGroupBox* Edit_PrintsField::fieldPanel(QWidget* parent, const char* name, const QString& title,
                                        const QList<TemplateLineText::Field>& fields)
{
    auto* panel = new QGroupBox(title, parent);
    panel->setObjectName(QString::fromLatin1(name));
    auto* list = new QListWidget(panel);
    list->setObjectName(QString::fromLatin1(name) + QStringLiteral("List"));
    for (const TemplateLineText::Field& field : fields)
        list->addItem(field.caption);
    list->setCurrentRow(0);
    auto* add = new QPushButton(QStringLiteral("Dodaj"), panel);
    add->setObjectName(QString::fromLatin1(name) + QStringLiteral("Btn"));
    // Keeps the button from becoming the dialog's default when it has focus, so Enter does not add
    // a field.
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, [this, list] { addField(list, list->currentRow()); });
    connect(list, &QListWidget::itemDoubleClicked, this, [this, list] { addField(list, list->currentRow()); });
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(list, 1);
    layout->addWidget(add);
    // The catalog is stored on the panel so addField can map a list row back to its Field. The
    // lists are function-local statics, so the pointer stays valid.
    panel->setProperty("fields", QVariant::fromValue(static_cast<const void*>(&fields)));
    return panel;
}

// Looks up the catalog through the list's parent panel. Nothing happens when no row is current
// (index -1) or the index falls outside the list. Fields are only ever inserted into the
// data-field text box.
void Edit_PrintsField::addField(QListWidget* list, int index)
{
    const auto* fields = static_cast<const QList<TemplateLineText::Field>*>(
        list->parentWidget()->property("fields").value<const void*>());
    if (!fields || index < 0 || index >= fields->size())
        return;
    m_text1->insertContent(fields->at(index).placeholder());
    m_text1->setFocus();
}

// Returns null for kinds without text, so opened() then moves focus nowhere.
TemplateTextEdit* Edit_PrintsField::textBox() const
{
    if (m_kind == Text)
        return m_text0;
    if (m_kind == DataText)
        return m_text1;
    return nullptr;
}

void Edit_PrintsField::opening()
{
    // The editing key ties the new row to the template's working copies; insert() uses it to find
    // and renumber sibling lines.
    setTempKey(editorField(this, QStringLiteral("Temp")));
    m_kind = editorField(this, QStringLiteral("FKIND")).toInt();
    const int type = editorField(this, QStringLiteral("PatternType")).toInt();
    // The company and time panel is always shown. Person data goes with types 1 and 3, device data
    // with type 2, and training data with type 3.
    m_personPanel->setVisible(type == 1 || type == 3);
    m_devicePanel->setVisible(type == 2);
    m_trainingPanel->setVisible(type == 3);
    // A new paragraph stands in the middle of its line.
    if (isNew() && m_kind == Paragraph)
        m_align->setCurrentIndex(1);
    showKind();
}

// Both text boxes get the content, so whichever page the kind selects already shows it.
void Edit_PrintsField::loaded(const db::Query& row)
{
    m_kind = row.value(QStringLiteral("FKIND")).toInt();
    const QString content = row.asString(QStringLiteral("CONTENT"));
    m_text0->setContent(content);
    m_text1->setContent(content);
    const QVariant size = row.value(QStringLiteral("FontR"));
    // A null FontR leaves the default size 10 selected.
    if (!size.isNull())
        selectSize(size.toInt());
    const int align = row.value(QStringLiteral("ALIGN")).toInt();
    // Index 0 is already selected; values outside the list are ignored.
    if (align > 0 && align < m_align->count())
        m_align->setCurrentIndex(align);
    // For a rule, FontR holds the line thickness instead of a font size; a null value becomes 1.
    if (m_kind == Rule)
        m_lineWidth->setValue(size.isNull() ? 1 : size.toInt());
    showKind();
}

void Edit_PrintsField::opened()
{
    if (TemplateTextEdit* text = textBox())
        text->setFocus();
}

// A kind outside 0–4 leaves the current page unchanged. The barcode option only makes sense for
// the two text kinds, so it is hidden otherwise.
void Edit_PrintsField::showKind()
{
    if (m_kind >= 0 && m_kind < m_pages->count())
        m_pages->setCurrentIndex(m_kind);
    m_barcode->setVisible(m_kind == Text || m_kind == DataText);
}

void Edit_PrintsField::countLeft()
{
    // Shows how many characters remain; for example, 1450 characters typed shows 50.
    m_left0->setText(QString::number(ContentLength - m_text0->toPlainText().size()));
    m_left1->setText(QString::number(ContentLength - m_text1->toPlainText().size()));
}

// A size that is not offered is inserted before the first larger size. For 11, the loop passes 6,
// 8, 9 and 10 and inserts at index 4, ahead of 12. For 40 it reaches the end and appends.
void Edit_PrintsField::selectSize(int size)
{
    int index = m_size->findData(size);
    if (index < 0) {
        // A size the list does not offer (a line from an imported file)
        // stays as it is, shown among the others.
        index = 0;
        while (index < m_size->count() && m_size->itemData(index).toInt() < size)
            ++index;
        m_size->insertItem(index, QString::number(size), size);
    }
    m_size->setCurrentIndex(index);
}

// Kinds without text store a fixed marker as their content. An unknown kind gives a null value.
QVariant Edit_PrintsField::contentValue() const
{
    switch (m_kind) {
    case Text:
        return m_text0->content();
    case DataText:
        return m_text1->content();
    case Paragraph:
        return QStringLiteral("§");
    case Empty:
        return QStringLiteral(" ");
    case Rule:
        return QStringLiteral("-");
    default:
        return {};
    }
}

// FontR doubles as the rule thickness, matching how loaded() reads it back.
QVariant Edit_PrintsField::sizeValue() const
{
    if (m_kind == Rule)
        return m_lineWidth->value();
    return m_size->currentData();
}

int Edit_PrintsField::insert(db::Query& q)
{
    const int position = editorField(this, QStringLiteral("FSEQU")).toInt();
    if (editorField(this, QStringLiteral("InsertMark")) == QStringLiteral("1")) {
        q.setSql(QStringLiteral("Update FPATTERN Set FSEQU=FSEQU+1"));
        q.addLine(QStringLiteral("Where Temp=:p0 and FSEQU>=:p1"));
        q.bind(QStringLiteral("p0"), tempKey());
        q.bind(QStringLiteral("p1"), position);
        q.exec();
    }
    // Only placement, key, date and kind are written here; content and style come from the write
    // statement set in the constructor.
    q.setSql(QStringLiteral("Insert Into FPATTERN (FSEQU,Temp,TDATE,FKIND)"));
    q.addLine(QStringLiteral("Values (:p0,:p1,:p2,:p3)"));
    q.bind(QStringLiteral("p0"), position);
    q.bind(QStringLiteral("p1"), tempKey());
    q.bind(QStringLiteral("p2"), rt::today());
    q.bind(QStringLiteral("p3"), m_kind);
    q.exec();
    // The new row's id is taken as the highest ID_FP under this editing key; 0 is returned when no
    // row is found.
    q.setSql(QStringLiteral("Select Max(ID_FP) as IDMax From FPATTERN"));
    q.addLine(QStringLiteral("Where Temp=:p0"));
    q.bind(QStringLiteral("p0"), tempKey());
    q.open();
    const int id = q.next() ? q.value(0).toInt() : 0;
    q.close();
    return id;
}

// Template lines give an empty log entry whether they were created or edited.
EditorLogEntry Edit_PrintsField::logEntry(int, bool) const
{
    return {};
}

// Passes the line's context to the editor as hidden text fields. InsertMark becomes "1" or "0",
// the form insert() compares against. Returns RunRecordEditor's result for the line.
int EditTemplateLine(bool isNew, int id, const QString& tempKey, int kind, int position, bool insertMark,
                     int patternType)
{
    return RunRecordEditor<Edit_PrintsField>(LineSpec, isNew, id, [&](Edit_PrintsField& editor) {
        setEditorField(&editor, QStringLiteral("Temp"), tempKey);
        setEditorField(&editor, QStringLiteral("FKIND"), QString::number(kind));
        setEditorField(&editor, QStringLiteral("FSEQU"), QString::number(position));
        setEditorField(&editor, QStringLiteral("InsertMark"), insertMark ? QStringLiteral("1") : QStringLiteral("0"));
        setEditorField(&editor, QStringLiteral("PatternType"), QString::number(patternType));
    });
}
