#pragma once

#include "db/listquery.h"
#include "ui/griddelegate.h"
#include "ui/querymodel.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QStyle>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolBar;
class QVBoxLayout;

namespace db {
class Query;
}

// One entry of a command's drop-down ("Drukuj" / "Zapisz PDF" / ...).
struct ListCommandItem
{
    QString name;
    QString text;
    std::function<void()> run;
};

// One entry of a list grid's command declaration: a command (a tool button,
// an item of the grid's pop-up menu, or both, sharing one action), a
// separator of the pop-up menu, or one of the standard commands that the grid
// runs itself (refresh, row history, pick).
struct ListCommand
{
    enum class Kind {
        Command,
        Separator,
        // Runs the grid's query again (or `run`, when given).
        Refresh,
        // The row history of the current row; `table` names its table.
        History,
        // Picks the current row of a list that runs as a picker; shown only
        // while picking.
        Pick,
    };

    QString name = {};     // object name of the action and of its tool button
    QString menuText = {}; // text in the pop-up menu; empty: not in the menu
    QString hint = {};     // tool tip of the tool button
    // The tool button's icon; SP_CustomBase: no tool button.
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
    // Does nothing without a current row.
    bool needsRow = false;
    // Tested before the command runs; refused: the no-permission box.
    QString permission = {};
    // Entries of a drop-down on the tool button and of a sub-menu (object
    // name: `name`) in the pop-up menu; the command itself then runs nothing.
    QList<ListCommandItem> items = {};
    // What the command does; a database error it throws shows in the error
    // box.
    std::function<void()> run = {};
    // A double-click on a row and Enter run this command (nothing while it is
    // disabled).
    bool activates = false;
    Kind kind = Kind::Command;
    // History: the table whose log entries the row history shows.
    QString table = {};
    // Shown only while the list runs as a picker.
    bool pickingOnly = false;
    // The tool button shows its text beside the icon.
    bool textBesideIcon = false;

    static ListCommand separator();
    // The tool button that loads the grid again.
    static ListCommand refresh(const QString& hint, std::function<void()> run = {});
    static ListCommand history(const QString& table, const QString& name = QStringLiteral("HistoryItem"));
    // A sub-menu `caption` (object name `name`) with the three ways of
    // delivering a printout: "Drukuj" runs `print` with mode 2, "Zapisz PDF"
    // with mode 3, "Podgląd wydruku" with mode 1.
    static ListCommand printout(const QString& caption, const QString& name, std::function<void(int mode)> print,
                                bool needsRow = true);
    // The pick command of a list that runs as a picker.
    static ListCommand pick(const QString& name, const QString& menuText, const QString& hint,
                            QStyle::StandardPixmap icon, bool textBesideIcon = false);
};
using ListCommands = QList<ListCommand>;

class ListGrid;

// The statement of a grid, built when the grid loads.
using GridQuery = std::function<ListQuery()>;

// One grid of a list window: a read-only table over a QueryModel that loads
// on a worker thread, painted by the shared grid delegate, with its own
// commands (tool buttons, pop-up menu), double-click and Enter command, key
// column and row positioning after every load.
class ListGrid : public QWidget
{
    Q_OBJECT

public:
    // `toolBar`: where the grid's commands with icons go; null: a vertical
    // bar of side buttons beside the grid, made when the first one is added.
    explicit ListGrid(const QString& name, QToolBar* toolBar, QWidget* parent = nullptr);
    ~ListGrid() override;

    QueryModel* model() const { return m_model; }
    QTableView* view() const { return m_view; }
    GridDelegate* delegate() const { return m_delegate; }
    QMenu* popupMenu() const { return m_menu; }
    QToolBar* toolBar() const { return m_toolBar; }

    // --- Declarations -----------------------------------------------------

    void setKeyField(const QString& field) { m_keyField = field; }
    QString keyField() const { return m_keyField; }
    void setColumns(const QVector<ColumnSpec>& columns);
    void setQuery(GridQuery query) { m_query = std::move(query); }
    // Colours of rows other than the current one, from the row's values.
    using RowColour = std::function<std::optional<RowStyle>(const QueryModel& model, int row)>;
    void setRowColour(RowColour colour);

    // The grid's commands in the order of its pop-up menu; the tool bar,
    // the pop-up menu, the double-click and Enter are made from it. The tool
    // bar shows the commands with an icon in the same order unless
    // setToolBarOrder() names another.
    void setCommands(const ListCommands& commands);
    // Adds commands before the command `before` of the declaration.
    void insertCommands(const QString& before, const ListCommands& commands);
    // Adds commands at the end of the declaration, but before the standard
    // commands that close it (the last separator and the row history).
    void appendCommands(const ListCommands& commands);
    // The order of the tool buttons, by command name, where it differs from
    // the pop-up menu's.
    void setToolBarOrder(const QStringList& names);
    const ListCommands& commands() const { return m_declared; }
    QAction* command(const QString& name) const { return m_commands.value(name); }
    // The command that a double-click on a row and Enter trigger.
    QAction* doubleClickCommand() const { return m_doubleClick; }
    void setCommandsEnabled(bool enabled);

    // A failing query normally shows the server's text; silent grids just
    // stay empty.
    void setLoadErrorsShown(bool shown) { m_loadErrorsShown = shown; }
    bool loadErrorsShown() const { return m_loadErrorsShown; }

    // --- Rows -------------------------------------------------------------

    bool isEmpty() const;
    int currentRow() const;
    // The key of the current row; 0 without a current row.
    int currentId() const;
    QVariant currentValue(const QString& field) const;
    // Makes the row whose key equals `id` current. Searches the loaded rows
    // and reads on (a bounded number of batches) when it is not among them;
    // false when it was not found among the loaded rows (the search may go
    // on).
    bool locate(int id);
    // Makes `row` current, or the last row when the list is shorter.
    void setCurrentRow(int row);

    // --- Loading ----------------------------------------------------------

    // Runs the query again and stays on the current record when it is still
    // listed (else on the first row).
    bool reload();
    // Runs the query again and makes the record `id` current.
    bool reloadAndLocate(int id);
    // Runs the query again and returns to the current row number.
    bool reloadKeepingPosition();
    // Runs the query again from the first row (after a filter change).
    bool requery();
    // Empties the grid (cancelling a load).
    void clear();
    bool loaded() const { return m_loaded; }
    // A load or the positioning after it is still on its way.
    bool busy() const;

    // Batches read on at most while looking for a record after a load.
    static constexpr int LocateBatches = 50;

    // --- Standard actions -------------------------------------------------

    void runEditor(const std::function<int()>& launcher);
    void editCurrent(const std::function<int(int id)>& launcher);
    // Tests `permissionCode` (the no-permission box, also on an empty list),
    // then on a current row asks ConfirmDelete, runs `remove` with its key
    // (a database error shows in the error box) and reloads.
    void deleteCurrent(const QString& permissionCode, const std::function<void(int id)>& remove);
    void showHistory(const QString& tableName);

signals:
    // The current row changed (also to -1 after a load of an empty list).
    void currentRowChanged(int row);
    // A load and the positioning after it ended.
    void reloaded();
    // A row was activated (double-click or Enter) while no command is set.
    void activated(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Target { First, Id, Row };
    bool load(Target target, int value);
    void modelLoaded(bool ok);
    void position();
    void finishPositioning(int row);
    void applyRow(int row);
    void showPopup(const QPoint& pos);
    void activate();
    QAction* actionFor(const ListCommand& command);
    void build();

    QString m_name;
    QToolBar* m_toolBar;
    QTableView* m_view;
    QueryModel* m_model;
    GridDelegate* m_delegate;
    QMenu* m_menu;
    QPointer<QAction> m_doubleClick;
    QHash<QString, QAction*> m_commands;
    ListCommands m_declared;
    QStringList m_toolBarOrder;
    QList<QAction*> m_toolActions; // placed on the tool bar by build()
    QString m_keyField;
    GridQuery m_query;
    bool m_loaded = false;
    bool m_loadErrorsShown = true;

    // Positioning after a load.
    bool m_positioning = false;
    bool m_applying = false;
    Target m_target = Target::First;
    int m_targetValue = 0;
    int m_batchesRead = 0;
    int m_lastEmittedRow = -2;
};

// Where a detail grid sits: in a tab below the master grid, or in a pane
// beside it under a caption.
enum class DetailPlacement { Tab, Side };

struct DetailSpec
{
    QString name;  // object name of the grid
    QString title; // tab title or caption of the side pane
    QString keyField;
    QVector<ColumnSpec> columns;
    // The statement for the current master row's key (never called for 0).
    std::function<ListQuery(int masterId)> query;
    DetailPlacement placement = DetailPlacement::Tab;
    bool silentErrors = false;
};

// A list window that can run as a modal picker (the participant and staff
// lists): RunPersonPicker turns picking on before the list is first shown and
// asks for the pick once the list has closed.
class PickerWindow
{
public:
    virtual ~PickerWindow() = default;
    // Picking on: the list offers its pick command and forgets an earlier
    // pick.
    virtual void setPicking(bool on) = 0;
    // The id picked since picking was turned on; nothing when the user left
    // without picking.
    virtual std::optional<int> pickResult() const = 0;
};

// The list window every module uses: a tool bar of icon buttons, optional
// filter fields, a master grid, any number of detail grids that follow the
// master's current row, a pop-up menu per grid and double-click commands. A
// module derives from it, declares its columns, commands, filters and details
// in its constructor and builds the master's statement in listQuery(); the
// standard actions (editor launcher, delete, row history, pick) do the rest.
//
// The same widget serves as a child window of the main window, as a modal
// picker (setPicking) or embedded in a dialog.
class ListWindow : public QWidget, public PickerWindow
{
    Q_OBJECT

public:
    explicit ListWindow(QWidget* parent = nullptr);
    ~ListWindow() override;

    ListGrid* master() const { return m_master; }
    QueryModel* model() const { return m_master->model(); }
    QTableView* grid() const { return m_master->view(); }
    GridDelegate* delegate() const { return m_master->delegate(); }
    QToolBar* toolBar() const { return m_toolBar; }
    QMenu* popupMenu() const { return m_master->popupMenu(); }

    // --- Declarations -----------------------------------------------------

    void setKeyField(const QString& field) { m_master->setKeyField(field); }
    QString keyField() const { return m_master->keyField(); }
    void setColumns(const QVector<ColumnSpec>& columns) { m_master->setColumns(columns); }
    // The statement of a list without filters (listQuery() returns it).
    void setBaseQuery(const ListQuery& query) { m_baseQuery = query; }

    // The master grid's commands (see ListGrid::setCommands); the tool bar
    // at the top holds their buttons. In picker mode a double-click picks
    // instead of running the activating command.
    void setCommands(const ListCommands& commands);
    void insertCommands(const QString& before, const ListCommands& commands);
    void appendCommands(const ListCommands& commands);
    void setToolBarOrder(const QStringList& names) { m_master->setToolBarOrder(names); }
    // A command of the master or of a detail grid.
    QAction* command(const QString& name) const;
    void setCommandsEnabled(bool enabled);

    // A detail grid: it loads for the master's current row whenever that
    // row changes and, in a tab, when its tab is chosen.
    ListGrid* addDetail(const DetailSpec& spec);
    QList<ListGrid*> details() const { return m_details; }
    ListGrid* detail(const QString& name) const;
    QTabWidget* detailTabs() const { return m_tabs; }

    // A search field: the list runs its query again on every key release
    // that changed the text. The server sizes a Like parameter after the
    // column it is compared with and refuses longer text, so the field takes
    // at most `maxLength` characters: no more than the shortest column it
    // searches, less two.
    QLineEdit* addSearchField(const QString& name, const QString& hint, int width = 220, int maxLength = 98);
    // A choice list (not editable): the list runs its query again on every
    // change of the chosen entry. `fill` fills it (refillFilters(), and when
    // the list it depends on changes); `dependsOn` names such a list.
    using FilterFill = std::function<void(QComboBox* list)>;
    QComboBox* addFilterList(const QString& name, const QString& hint, int width = 160, FilterFill fill = {},
                             QComboBox* dependsOn = nullptr);
    // A caption in the filter bar, before the fields added after it.
    QLabel* addFilterCaption(const QString& text);
    // Fills every filter list that has a fill function again, in the order
    // declared (a chosen entry stays chosen while it is offered).
    void refillFilters();
    // The filter fields sit above the grid, or below it.
    void setFiltersAtBottom(bool bottom);
    QHBoxLayout* filterLayout() const { return m_filterLayout; }

    // A pane beside the master grid.
    void addSidePane(QWidget* pane, int stretch = 1);

    // Sorting by clicks on the column titles: a click on a title sorts by
    // that column in the current direction, a second click on the same title
    // reverses it. `initialIsClick`: the initial order counts as a click on
    // its title (else the first click on that title only sorts by it).
    void setSortable(const QString& field, Qt::SortOrder order, bool initialIsClick = true);
    // A click on the title of another column than the current sort column
    // sorts by it in `order` instead of keeping the current direction.
    void setNewSortColumnOrder(Qt::SortOrder order) { m_newColumnOrder = order; }
    QString sortField() const { return m_sortField; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // "Order by <field> Asc" / "... Desc".
    QString orderBy() const;

    void setLoadErrorsShown(bool shown) { m_master->setLoadErrorsShown(shown); }
    // The master's statement with the filters as they stand (what the next
    // load runs), for measurements and checks.
    ListQuery statement() const { return listQuery(); }

    // --- Rows of the master grid -------------------------------------------

    bool isEmpty() const { return m_master->isEmpty(); }
    int currentRow() const { return m_master->currentRow(); }
    int currentId() const { return m_master->currentId(); }
    QVariant currentValue(const QString& field) const { return m_master->currentValue(field); }
    bool locate(int id) { return m_master->locate(id); }
    void setCurrentRow(int row) { m_master->setCurrentRow(row); }

    // --- Loading ----------------------------------------------------------

    bool reload() { return m_master->reload(); }
    bool reloadAndLocate(int id) { return m_master->reloadAndLocate(id); }
    bool reloadKeepingPosition() { return m_master->reloadKeepingPosition(); }
    // Runs the master's query again, returns to the record `masterId` and,
    // when `detail` loads for it, makes the detail record `detailId` current.
    bool reloadAndLocate(int masterId, ListGrid* detail, int detailId);
    bool requery() { return m_master->requery(); }
    bool loaded() const { return m_master->loaded(); }
    // The master or a detail grid is still loading.
    bool busy() const;

    // Fills a choice list with `first` and then one entry per row of `query`:
    // the text of the row's first column, or text(row) when given; an entry's
    // hidden id (its item data) is id(row) when given. The chosen entry stays
    // chosen when it is still offered, else the first one is chosen; no change
    // signal is sent while filling. Database errors are thrown.
    using RowText = std::function<QString(const db::Query&)>;
    using RowId = std::function<QVariant(const db::Query&)>;
    static void fillList(QComboBox* list, const QString& first, const ListQuery& query, const RowText& text = {},
                         const RowId& id = {}, const QVariant& firstId = {});
    // `first` followed by the non-empty values of the first column of `query`
    // (nothing more for an empty query). The text chosen before stays chosen
    // when it is still offered; otherwise `first` is. Database errors are
    // shown.
    static void fillTexts(QComboBox* list, const QString& first, const ListQuery& query);

    // --- Standard actions on the master grid ------------------------------

    void runEditor(const std::function<int()>& launcher) { m_master->runEditor(launcher); }
    void editCurrent(const std::function<int(int id)>& launcher) { m_master->editCurrent(launcher); }
    void deleteCurrent(const QString& permissionCode, const std::function<void(int id)>& remove)
    {
        m_master->deleteCurrent(permissionCode, remove);
    }
    void showHistory(const QString& tableName) { m_master->showHistory(tableName); }

    // --- Picker mode ------------------------------------------------------

    // The pick command (ListCommand::pick), shown only in picker mode.
    QAction* pickCommand() const;
    // Shows the commands that serve picking; turned on, an earlier pick is
    // forgotten.
    // RunPersonPicker turns it on before the list is first shown.
    void setPicking(bool on) override;
    bool pickerMode() const { return m_pickerMode; }
    // Picks the current row (0 on an empty list): keeps it as the pick,
    // emits picked() and closes the window when it is a window of its own.
    void pick();
    int pickedId() const { return m_picked.value_or(0); }
    // The pick since picking was turned on, nothing before the first one.
    std::optional<int> pickResult() const override { return m_picked; }

    // Runs `action`, showing a database error in the error box; false then.
    // A cancelled statement shows nothing.
    static bool guarded(const std::function<void()>& action);

signals:
    void picked(int id);
    // The current row of the master grid changed (also to -1 after a load of
    // an empty list).
    void currentRowChanged(int row);
    // A load of the master grid and the positioning after it ended.
    void reloaded();

protected:
    // The statement of the list with the current filters; by default the
    // base query.
    virtual ListQuery listQuery() const;
    // Called when the window is first shown; loads the list by default.
    virtual void opening();

    QVBoxLayout* mainLayout() const { return m_layout; }

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Filter
    {
        QComboBox* list;
        FilterFill fill;
        QComboBox* dependsOn;
    };
    void headerClicked(int section);
    void loadDetails();
    void loadDetail(ListGrid* detail);
    void filterChanged(QComboBox* list);
    void refillDependents(QComboBox* list);
    ListCommands withPicking(ListCommands commands);
    void showPickingCommands();

    QVBoxLayout* m_layout;
    QToolBar* m_toolBar;
    QWidget* m_filterBar;
    QHBoxLayout* m_filterLayout;
    QSplitter* m_vertical;
    QSplitter* m_body;
    ListGrid* m_master;
    QTabWidget* m_tabs = nullptr;
    QList<ListGrid*> m_details;
    QHash<ListGrid*, std::function<ListQuery(int)>> m_detailQueries;
    QHash<ListGrid*, int> m_detailLoadedFor; // master key each detail shows
    QHash<ListGrid*, int> m_detailTargets;   // detail record to go to at its next load
    QList<QLineEdit*> m_searchFields;
    QHash<QLineEdit*, QString> m_searchTexts;
    QList<Filter> m_filters;

    ListQuery m_baseQuery;
    QString m_sortField;
    QString m_clickedField;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::optional<Qt::SortOrder> m_newColumnOrder;
    bool m_pickerMode = false;
    bool m_shownOnce = false;
    std::optional<int> m_picked;
};
