/*
 * Shows the operation log in a modal dialog: a grid of Log rows, newest first, with a text pane
 * for the selected row. Each filter change rebuilds the statement through LogQuery from the search
 * text, the two lists and the record set by setRecord, then selects the first row so the pane
 * follows. The lists are filled once, on first show, by worker queries whose batches rebuild them
 * while m_filling keeps those refills from requerying. OpenHistory checks the permission and runs
 * the dialog.
 */
#include "services/logview.h"

#include "db/datamodule.h"
#include "db/dberror.h"
#include "services/confirmations.h"
#include "services/locks.h"
#include "services/permissions.h"
#include "ui/griddelegate.h"
#include "ui/messages.h"
#include "ui/querymodel.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableView>

namespace {
// First item of each list; runQuery treats index 0, like no choice (-1), as no filter.
const QString AnyUser = QStringLiteral("Dowolny");
const QString AnyTable = QStringLiteral("Dowolna");
} // namespace

LogView::LogView(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LogView"));
    setWindowTitle(QStringLiteral("Historia czynności"));
    setSizeGripEnabled(true);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("szEdit"));
    m_search->setToolTip(QStringLiteral("Szukaj zdarzenia"));
    m_search->setPlaceholderText(QStringLiteral("Szukaj zdarzenia"));
    // The server refuses a Like pattern longer than the column (500) it is
    // compared with; the pattern adds "%" on both sides.
    m_search->setMaxLength(498);
    m_operators = new QComboBox(this);
    m_operators->setObjectName(QStringLiteral("OPERATOR_List"));
    m_operators->setToolTip(QStringLiteral("Wybierz użytkownika"));
    m_operators->setMinimumWidth(160);
    m_tables = new QComboBox(this);
    m_tables->setObjectName(QStringLiteral("TableName_List"));
    m_tables->setToolTip(QStringLiteral("Wybierz tabelę"));
    m_tables->setMinimumWidth(140);
    // Hidden until F9 is released in the search box; see eventFilter.
    m_tables->hide();
    // These hidden edits only show what setRecord received; runQuery reads m_table and m_recordId
    // instead.
    m_tableName = new QLineEdit(this);
    m_tableName->setObjectName(QStringLiteral("TABLENAME"));
    m_tableName->hide();
    m_idTable = new QLineEdit(QStringLiteral("0"), this);
    m_idTable->setObjectName(QStringLiteral("ID_Table"));
    m_idTable->hide();
    m_exit = new QPushButton(QStringLiteral("Zamknij"), this);
    m_exit->setObjectName(QStringLiteral("ExitBtn"));
    m_exit->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(m_search, 1);
    top->addWidget(m_operators);
    top->addWidget(m_tables);
    top->addWidget(m_tableName);
    top->addWidget(m_idTable);
    top->addStretch();
    top->addWidget(m_exit);

    m_model = new QueryModel(&DM().DB_Corvex, this);
    m_model->setColumns({
        {QStringLiteral("OPERATOR"), QStringLiteral("Użytkownik"), 110},
        {QStringLiteral("CONTENT"), QStringLiteral("Czynności"), 260},
        {QStringLiteral("ODATE"), QStringLiteral("Data wyk."), 95, ColumnSpec::Format::Date, true, Qt::AlignHCenter},
        {QStringLiteral("OTIME"), QStringLiteral("Czas wyk."), 80, ColumnSpec::Format::Text, true, Qt::AlignHCenter},
        {QStringLiteral("DESCRIPTION"), QStringLiteral("Opis"), 200},
        {QStringLiteral("OPTION"), QStringLiteral("Opcje"), 120},
        {QStringLiteral("VERSION"), QStringLiteral("wer.ap."), 70, ColumnSpec::Format::Integer},
    });
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    setupGrid(m_grid, m_model);

    m_content = new QPlainTextEdit(this);
    m_content->setObjectName(QStringLiteral("Content"));
    m_content->setReadOnly(true);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_grid);
    splitter->addWidget(m_content);
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);

    resize(800, 600);
    // Centres the 800-pixel-wide dialog horizontally: on a 1920-pixel screen x = 960 - 400 = 560,
    // 100 pixels from the top.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().width() / 2 - 400, 100);

    connect(m_exit, &QPushButton::clicked, this, &QDialog::close);
    connect(m_search, &QLineEdit::textChanged, this, [this] { runQuery(); });
    // Guarded by m_filling so that fillLists clearing and refilling a list does not run a query
    // for each change.
    connect(m_operators, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            runQuery();
    });
    connect(m_tables, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            runQuery();
    });
    // Any change of the current grid row, including runQuery's jump to row 0, refreshes the detail
    // pane.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { showDetails(current.row()); });
    m_search->installEventFilter(this);
    m_grid->installEventFilter(this);
}

LogView::~LogView() = default;

void LogView::setRecord(int recordId, const QString& tableName)
{
    // Ids of 0 or less and empty names keep the earlier values; nothing is requeried here, so the
    // values take effect at the first show or the next filter change.
    if (recordId > 0) {
        m_recordId = recordId;
        m_idTable->setText(QString::number(recordId));
    }
    if (!tableName.isEmpty()) {
        m_table = tableName;
        m_tableName->setText(tableName);
    }
}

void LogView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show fills the lists; later shows leave them as they are.
    if (m_listsFilled)
        return;
    m_listsFilled = true;
    // fillLists only starts the loads, so runQuery shows the entries without waiting for the
    // lists.
    fillLists();
    runQuery();
}

void LogView::fillLists()
{
    // Both lists read the whole log (a Distinct has no index to use), which
    // takes a noticeable time once the log is full: they are read on a worker
    // and filled when their rows arrive, while the entries already show.
    const auto fill = [this](QComboBox* list, const QString& first, const QString& sql, const QString& field) {
        // Emptied to the first item with nothing chosen, which runQuery treats as no filter.
        m_filling = true;
        list->clear();
        list->addItem(first);
        list->setCurrentIndex(-1);
        m_filling = false;
        auto* model = new QueryModel(&DM().DB_Corvex, this);
        model->setLoading(QueryModel::Loading::Worker);
        model->setBatchSize(1000);
        const auto take = [this, list, first, field, model] {
            // Rows without an operator (the schema upgrade's version stamp)
            // give no item to choose.
            QStringList values;
            // Reads every row fetched so far, not only the latest batch, so the list is rebuilt
            // whole each time: with 2500 values it holds 1000, then 2000, then 2500.
            for (int row = 0; row < model->fetchedRows(); ++row) {
                const QString value = model->value(row, field).toString();
                if (!value.isEmpty())
                    values << value;
            }
            m_filling = true;
            const int chosen = list->currentIndex();
            list->clear();
            list->addItem(first);
            list->addItems(values);
            // A choice of the first item survives the rebuild; any other choice made while rows
            // were arriving becomes -1 without a requery.
            list->setCurrentIndex(chosen == 0 ? 0 : -1);
            m_filling = false;
            // The next batch comes back through fetched and runs take again; the model is freed
            // once all rows are in.
            if (model->canFetchMore())
                model->fetchMore();
            else
                model->deleteLater();
        };
        // A failed first load frees the model and leaves the list as it is; the failed signal
        // shows the error text.
        connect(model, &QueryModel::loaded, this, [take, model](bool ok) {
            if (ok)
                take();
            else
                model->deleteLater();
        });
        connect(model, &QueryModel::fetched, this, take);
        connect(model, &QueryModel::failed, this, [](const QString& text) { Msg::error(text); });
        model->setQuery(sql);
    };
    fill(m_operators, AnyUser, LogOperatorsSql, QStringLiteral("OPERATOR"));
    fill(m_tables, AnyTable, LogTablesSql, QStringLiteral("TABLENAME"));
}

LogStatement LogQuery(const QString& tableName, int idTable, const QString& search, const QString& operatorName,
                      const QString& table)
{
    QStringList lines;
    LogStatement st;
    lines << QStringLiteral("Select * From Log");
    lines << QStringLiteral("Where Upper(TABLENAME) Like Upper(:tname)");
    // An empty name becomes "%", so Like matches every table; a given name is compared
    // case-insensitively.
    st.params.insert(QStringLiteral("tname"), tableName.isEmpty() ? QStringLiteral("%") : tableName);
    if (idTable > 0) {
        lines << QStringLiteral("and ID_Table=:idt");
        st.params.insert(QStringLiteral("idt"), idTable);
    }
    if (!search.isEmpty()) {
        lines << QStringLiteral("and (Upper(Content) Like Upper(:sz) or Upper(DESCRIPTION) Like Upper(:sz))");
        // One parameter serves both columns: "abc" becomes "%abc%", found anywhere in the
        // upper-cased Content or DESCRIPTION.
        st.params.insert(QStringLiteral("sz"), QStringLiteral("%") + search + QStringLiteral("%"));
    }
    if (!operatorName.isEmpty()) {
        lines << QStringLiteral("and OPERATOR=:op");
        st.params.insert(QStringLiteral("op"), operatorName);
    }
    if (!table.isEmpty()) {
        // Unlike tname, the list's table is compared exactly; both table filters can apply
        // together.
        lines << QStringLiteral("and TableName=:tbl");
        st.params.insert(QStringLiteral("tbl"), table);
    }
    lines << QStringLiteral("Order by ID_Log Desc");
    st.sql = lines.join(u'\n');
    return st;
}

void LogView::runQuery()
{
    // Index 0 (the any item) and -1 (nothing chosen) both pass an empty string, which LogQuery
    // skips.
    const LogStatement st = LogQuery(m_table, m_recordId, m_search->text(),
                                     m_operators->currentIndex() > 0 ? m_operators->currentText() : QString(),
                                     m_tables->currentIndex() > 0 ? m_tables->currentText() : QString());
    m_model->setQuery(st.sql, st.params);
    // Selecting the first row fires currentRowChanged, so the pane shows the newest entry.
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 0));
}

void LogView::showDetails(int row)
{
    // With no selection or an empty result the pane keeps its last text.
    if (row < 0 || m_model->rowCount() == 0)
        return;
    const auto text = [&](const char* field) { return m_model->value(row, QString::fromLatin1(field)).toString(); };
    const QVariant date = m_model->value(row, QStringLiteral("ODATE"));
    const QVariant time = m_model->value(row, QStringLiteral("OTIME"));
    m_content->clear();
    // Lines are date and time, content, description and options; a null time leaves only the date
    // followed by " - ".
    m_content->setPlainText(QueryModel::format(date, ColumnSpec::Format::Date) + QStringLiteral(" - ") +
                            (time.isNull() ? QString() : longTimeText(time.toTime())) + u'\n' + text("CONTENT") +
                            u'\n' + text("DESCRIPTION") + u'\n' + text("OPTION"));
}

bool LogView::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on key release; the event is always passed on to QDialog, so the widgets still receive
    // it.
    if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == m_search && key == Qt::Key_F9)
            m_tables->setVisible(!m_tables->isVisible());
        else if (watched == m_grid && key == Qt::Key_Escape)
            close();
    }
    return QDialog::eventFilter(watched, event);
}

void OpenHistory(int recordId, const QString& tableName)
{
    try {
        // P5 is asked when no record is given (the whole log), P6 for one record.
        if (!HasPermission(recordId < 1 ? QStringLiteral("P5") : QStringLiteral("P6"))) {
            ShowNoPermission();
            return;
        }
    } catch (const db::DbError& e) {
        // Database errors while checking the permission are shown, and the dialog is not opened.
        Msg::error(e.text());
        return;
    }
    // Modal over the active window; the dialog lives on this stack and is destroyed when exec
    // returns.
    LogView view(QApplication::activeWindow());
    view.setRecord(recordId, tableName);
    view.exec();
}
