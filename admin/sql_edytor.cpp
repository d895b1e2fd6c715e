/*
 * Builds the support SQL console: two query texts with rows of canned-query buttons, a fixed
 * command column, and a result grid under a vertical splitter. Only the upper text is ever run;
 * the lower one is a scratch area that the swap and copy buttons exchange with it. "Open", or
 * Ctrl+Enter in the upper text, hands the text to the grid's model. "ExecSQL" runs the same text
 * in a transaction on the shared connection and then empties the grid. A timer started in the
 * constructor closes the shown window on timeout until the unlock chord, released in the upper
 * text, stops it; OpenSqlEditor keeps one window per owner.
 */
#include "admin/sql_edytor.h"

#include "core/timer.h"
#include "db/database.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "ui/griddelegate.h"
#include "ui/icons.h"
#include "ui/messages.h"
#include "ui/querymodel.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Width of the button column beside the texts.
constexpr int ButtonColumnWidth = 210;
// Height of the scratch text: two lines.
constexpr int ScratchHeight = 50;

QString lines(const QStringList& text)
{
    // Canned queries are stored one line per item so that multi-line statements keep their layout
    // in the text; a one-item list gives the line unchanged.
    return text.join(u'\n');
}

} // namespace

SQL_Edytor::SQL_Edytor(QWidget* parent)
    : QDialog(parent), SQL1(new QPlainTextEdit(this)), SQL2(new QPlainTextEdit(this)), DBGrid1(new QTableView(this)),
      m_model(new QueryModel(&DM().DB_Corvex, this)), Timer1(new rt::Timer(this))
{
    setObjectName(QStringLiteral("SQL_Edytor"));
    setWindowTitle(QStringLiteral("SQL Edytor"));
    setModal(true);
    setSizeGripEnabled(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    resize(1000, 650);

    SQL1->setObjectName(QStringLiteral("SQL1"));
    SQL1->setPlainText(QStringLiteral("Select * From Lockt order by id_Lock desc"));
    // The dialog's eventFilter sees the upper text's keys before the text edit does. This lets
    // Ctrl+Enter run the query instead of inserting a line break, and lets the unlock chord be
    // caught there.
    SQL1->installEventFilter(this);
    SQL2->setObjectName(QStringLiteral("SQL2"));
    SQL2->setPlainText(lines({QStringLiteral("Select * From Log "), QStringLiteral("Order by ID_Log Desc")}));
    SQL2->setFixedHeight(ScratchHeight);
    for (QPlainTextEdit* text : {SQL1, SQL2}) {
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    }

    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // The model is built on DM().DB_Corvex but reads on a worker, so openQuery returns before any
    // row has arrived.
    m_model->setLoading(QueryModel::Loading::Worker);
    // A statement that fails leaves the last result on screen.
    m_model->setKeepRowsOnFailure(true);
    setupGrid(DBGrid1, m_model);
    DBGrid1->horizontalHeader()->setStretchLastSection(false);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    // A click on a column heading puts that column's name on the clipboard through copyFieldName,
    // ready to paste into the query text.
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, &SQL_Edytor::copyFieldName);

    // Canned queries above the texts ...
    auto* upperRow = new QHBoxLayout;
    auto* lowerRow = new QHBoxLayout;
    // Each canned button replaces the whole upper text when clicked; the lower text is never
    // touched, so it can keep a statement while canned ones are tried.
    const auto canned = [this](QHBoxLayout* row, const char* name, const QString& caption, const QStringList& text) {
        row->addWidget(addQueryButton(QString::fromLatin1(name), caption, text));
    };
    canned(upperRow, "CustBtn", QStringLiteral("Cust"),
           {QStringLiteral("Select * From Customer Where ID_Customer>0 Order by ID_Customer Desc")});
    canned(upperRow, "ZlBtn", QStringLiteral("Zl"), {QStringLiteral("Select * From ServiceOrder Order by ID_SO Desc")});
    canned(upperRow, "MailBtn", QStringLiteral("Mail"), {QStringLiteral("Select * From Mail order by ID_Mail Desc")});
    canned(upperRow, "ProfBtn", QStringLiteral("Prof"),
           {QStringLiteral("Select * From Profil order by id_profil desc")});
    canned(upperRow, "ZlPoBtn", QStringLiteral("ZlPo"),
           {QStringLiteral("Select * From DocumentItem Where ITEMFOR=11 Order by ID_DI Desc")});
    canned(upperRow, "SaleDBtn", QStringLiteral("SaleD"),
           {QStringLiteral("Select * From SaleDocument Where ID_SaleDoc>0 Order by ID_SaleDoc Desc")});
    canned(upperRow, "DateTimeBtn", QStringLiteral("Data+Czas"),
           {QStringLiteral("Select date 'now', time 'Now' From rdb$database")});
    // The stretch keeps the buttons packed at the left instead of spread across the row.
    upperRow->addStretch();
    // ... and below them.
    canned(lowerRow, "TriggersBtn", QStringLiteral("Triggers"), {QStringLiteral("Select * From rdb$triggers")});
    canned(lowerRow, "TablesBtn", QStringLiteral("Tables"),
           {QStringLiteral("select rdb$relation_name from rdb$relations"),
            QStringLiteral("where rdb$view_blr is null and (rdb$system_flag is null or rdb$system_flag = 0);")});
    canned(lowerRow, "TablesFieldsBtn", QStringLiteral("Tables+Fields"),
           {QStringLiteral("select f.rdb$relation_name, f.rdb$field_name"),
            QStringLiteral("from rdb$relation_fields f"),
            QStringLiteral("join rdb$relations r on f.rdb$relation_name = r.rdb$relation_name"),
            QStringLiteral("and r.rdb$view_blr is null"),
            QStringLiteral("and (r.rdb$system_flag is null or r.rdb$system_flag = 0)"),
            QStringLiteral("order by 1, f.rdb$field_position;")});
    // A template: the user puts the table's name in place of SMS.
    canned(lowerRow, "TableFieldsBtn", QStringLiteral("Fields of Table"),
           {QStringLiteral("select rdb$field_name"), QStringLiteral("from rdb$relation_fields"),
            QStringLiteral("Where (rdb$system_flag is null or rdb$system_flag = 0)"),
            QStringLiteral("and rdb$relation_name='SMS'")});
    canned(lowerRow, "IndexListBtn", QStringLiteral("Index list"),
           {QStringLiteral("SELECT 'ALTER INDEX '|| Trim(RDB$INDEX_NAME)|| ' ACTIVE;'  FROM RDB$INDICES"),
            QStringLiteral("WHERE RDB$RELATION_NAME NOT STARTING WITH 'RDB$';")});
    // "For Log" changes no text, only the grid's column widths, so it is wired separately from the
    // canned buttons.
    QPushButton* forLog = addButton(QStringLiteral("ForLogBtn"), QStringLiteral("For Log"));
    connect(forLog, &QPushButton::clicked, this, &SQL_Edytor::fitLogColumns);
    lowerRow->addWidget(forLog);
    lowerRow->addStretch();

    // The commands beside the texts.
    QPushButton* openBtn = addButton(QStringLiteral("OpenBtn"), QStringLiteral("Open"));
    // Open is the dialog's default button. Every other button is built with autoDefault off, so
    // focusing one of them never takes Enter away from Open.
    openBtn->setDefault(true);
    openBtn->setAutoDefault(true);
    QPushButton* execBtn = addButton(QStringLiteral("ExecBtn"), QStringLiteral("ExecSQL"));
    QPushButton* closeBtn = addButton(QStringLiteral("CloseBtn"), QStringLiteral("Zamknij"));
    QPushButton* swapBtn = addButton(QStringLiteral("SwapBtn"), {});
    swapBtn->setIcon(icons::standard(QStyle::SP_BrowserReload));
    swapBtn->setToolTip(QStringLiteral("Zamień teksty"));
    QPushButton* copyDownBtn = addButton(QStringLiteral("CopyDownBtn"), {});
    copyDownBtn->setIcon(icons::standard(QStyle::SP_ArrowDown));
    copyDownBtn->setToolTip(QStringLiteral("Kopiuj górny tekst do dolnego"));
    QPushButton* copyUpBtn = addButton(QStringLiteral("CopyUpBtn"), {});
    copyUpBtn->setIcon(icons::standard(QStyle::SP_ArrowUp));
    copyUpBtn->setToolTip(QStringLiteral("Kopiuj dolny tekst do górnego"));
    connect(openBtn, &QPushButton::clicked, this, &SQL_Edytor::openQuery);
    connect(execBtn, &QPushButton::clicked, this, &SQL_Edytor::execSql);
    connect(closeBtn, &QPushButton::clicked, this, &SQL_Edytor::close);
    // The upper text is copied before it is overwritten; without the copy both texts would end up
    // holding the lower one.
    connect(swapBtn, &QPushButton::clicked, this, [this] {
        const QString upper = SQL1->toPlainText();
        SQL1->setPlainText(SQL2->toPlainText());
        SQL2->setPlainText(upper);
    });
    connect(copyDownBtn, &QPushButton::clicked, this, [this] { SQL2->setPlainText(SQL1->toPlainText()); });
    connect(copyUpBtn, &QPushButton::clicked, this, [this] { SQL1->setPlainText(SQL2->toPlainText()); });

    auto* topPanel = new QWidget(this);
    topPanel->setObjectName(QStringLiteral("TopPanel"));
    auto* texts = new QVBoxLayout;
    texts->addLayout(upperRow);
    texts->addWidget(SQL1, 1);
    texts->addLayout(lowerRow);
    texts->addWidget(SQL2);
    auto* commands = new QGridLayout;
    // The three commands span all three grid columns. The three icon buttons share the fourth row,
    // and the stretch on the fifth row keeps everything at the top.
    commands->addWidget(openBtn, 0, 0, 1, 3);
    commands->addWidget(execBtn, 1, 0, 1, 3);
    commands->addWidget(closeBtn, 2, 0, 1, 3);
    commands->addWidget(swapBtn, 3, 0);
    commands->addWidget(copyDownBtn, 3, 1);
    commands->addWidget(copyUpBtn, 3, 2);
    commands->setRowStretch(4, 1);
    auto* commandPanel = new QWidget(topPanel);
    commandPanel->setLayout(commands);
    commandPanel->setFixedWidth(ButtonColumnWidth);
    auto* topLayout = new QHBoxLayout(topPanel);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addLayout(texts, 1);
    topLayout->addWidget(commandPanel);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(topPanel);
    splitter->addWidget(DBGrid1);
    // Extra height on resize goes to the grid, not to the texts.
    splitter->setStretchFactor(1, 1);
    // Neither the texts nor the grid can be dragged down to nothing.
    splitter->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    // The console goes away by itself unless it is unlocked; the timer runs
    // from creation and keeps running between openings.
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(CloseAfterMs);
    connect(Timer1, &rt::Timer::timeout, this, [this] {
        // A timeout while the window is hidden between openings does nothing; only a shown, still
        // locked window is closed.
        if (isVisible())
            close();
    });
    Timer1->start();
    // Focus starts in the upper text, so typing or Ctrl+Enter acts there at once.
    SQL1->setFocus();
}

SQL_Edytor::~SQL_Edytor() = default;

// Every button of the dialog comes from here, named for lookup, with autoDefault off so that it
// never becomes the Enter target on focus.
QPushButton* SQL_Edytor::addButton(const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QPushButton* SQL_Edytor::addQueryButton(const QString& name, const QString& caption, const QStringList& text)
{
    QPushButton* b = addButton(name, caption);
    // The lines are captured by value, so each button keeps its own statement for as long as the
    // connection lives.
    connect(b, &QPushButton::clicked, this, [this, text] { SQL1->setPlainText(lines(text)); });
    return b;
}

void SQL_Edytor::openQuery()
{
    // The text goes to the model as typed. Because the model keeps its rows on failure, a bad
    // statement leaves the previous result in the grid.
    m_model->setQuery(SQL1->toPlainText());
}

bool SQL_Edytor::execSql()
{
    // Statements that change data run on the shared connection itself, not on the model's worker
    // reading.
    db::Database& base = DM().DB_Corvex;
    try {
        // A failed statement must not leave a transaction open on the shared
        // connection: the guard rolls it back.
        db::Transaction transaction(base);
        // The query, its close and the commit all happen inside the guard. A DbError from any of
        // them skips the commit, the guard's end undoes the statement, the server's text is shown,
        // and the grid is left as it was.
        db::Query q(&base);
        q.setSql(SQL1->toPlainText());
        q.exec();
        q.close();
        transaction.commit();
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        return false;
    }
    // The rows on screen may no longer be what the table holds.
    m_model->clear();
    return true;
}

// Column indices paired with widths in pixels. Column 0 is never resized. A column is set only if
// the current result has it: with a three-column result, columns 1 and 2 get 50 and 120 and the
// rest of the table is skipped.
void SQL_Edytor::fitLogColumns()
{
    const struct
    {
        int column;
        int width;
    } widths[] = {{1, 50}, {2, 120}, {3, 250}, {6, 120}, {11, 75}};
    for (const auto& w : widths)
        if (w.column < m_model->columnCount())
            DBGrid1->setColumnWidth(w.column, w.width);
}

void SQL_Edytor::copyFieldName(int section)
{
    // The heading text of the clicked section; an empty heading leaves the clipboard as it was.
    const QString name = m_model->headerData(section, Qt::Horizontal).toString();
    if (!name.isEmpty())
        QApplication::clipboard()->setText(name);
}

// Two key rules, both for the upper text only. A Ctrl+Return or keypad Ctrl+Enter press runs
// openQuery and is swallowed, so no line break is typed. A release of exactly UnlockKey, not an
// auto-repeat, stops the timer and sets m_unlocked, which nothing here resets. Every other event
// goes on to QDialog.
bool SQL_Edytor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == SQL1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers().testFlag(Qt::ControlModifier)) {
            openQuery();
            return true;
        }
    }
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == SQL1 && !key->isAutoRepeat() && key->keyCombination() == UnlockKey) {
            Timer1->stop();
            m_unlocked = true;
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void OpenSqlEditor(QWidget* owner)
{
    // The QPointer turns null once the window is destroyed together with the owner that is its
    // parent, so a later call builds a new one.
    static QPointer<SQL_Edytor> window;
    // A call with a different owner builds a new window; the earlier window stays a child of its
    // own owner.
    if (!window || window->parentWidget() != owner)
        window = new SQL_Edytor(owner);
    // exec blocks until the window closes. Closing only hides it, so the texts, the result and the
    // unlocked state are there at the next call.
    window->exec();
}
