/*
 * Shows query results in grids with declared commands and keeps a wanted row current across
 * reloads. ListGrid joins a QTableView with a QueryModel that loads on a worker; its ListCommand
 * declarations become actions that build() lays out in a pop-up menu and a tool bar, each trigger
 * passing one gate. A load sets a target (first row, an id or a row number) that position() seeks,
 * reading a bounded number of batches, then emits currentRowChanged and reloaded. ListWindow holds
 * a master grid under a top bar and a filter bar, reloads detail grids for the master's current
 * id, requeries on filters, searches and header clicks, and in picker mode records the pick.
 */
#include "services/listwindow.h"

#include "db/datamodule.h"
#include "db/dberror.h"
#include "services/confirmations.h"
#include "services/launchers.h"
#include "services/logview.h"
#include "services/permissions.h"
#include "ui/icons.h"
#include "ui/messages.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// --- ListGrid ---------------------------------------------------------------

ListGrid::ListGrid(const QString& name, QToolBar* toolBar, QWidget* parent)
    : QWidget(parent), m_name(name), m_toolBar(toolBar), m_view(new QTableView(this)),
      m_model(new QueryModel(&DM().DB_Corvex, this)), m_menu(new QMenu(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_view, 1);

    // Rows arrive from a worker, so positioning waits for the loaded and fetched signals instead
    // of running right after setQuery.
    m_model->setLoading(QueryModel::Loading::Worker);
    m_view->setObjectName(name);
    m_delegate = setupGrid(m_view, m_model);
    // Load errors are shown here, or not at all for a silent grid.
    disconnect(m_model, &QueryModel::failed, m_view, nullptr);
    connect(m_model, &QueryModel::failed, this, [this](const QString& text) {
        if (m_loadErrorsShown)
            Msg::error(text);
    });
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Headers stay unclickable until a ListWindow makes the list sortable.
    m_view->horizontalHeader()->setSectionsClickable(false);
    m_view->installEventFilter(this);
    // The master grid's menu is named "PopupMenu1"; any other grid's menu is its name plus "Menu".
    m_menu->setObjectName(name == u"DBGrid1" ? QStringLiteral("PopupMenu1") : name + QStringLiteral("Menu"));

    connect(m_view, &QWidget::customContextMenuRequested, this, &ListGrid::showPopup);
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            activate();
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        // While finishPositioning applies a row, the view's signal is swallowed, because
        // finishPositioning emits once itself.
        if (m_applying)
            return;
        m_lastEmittedRow = cur.isValid() ? cur.row() : -1;
        emit currentRowChanged(m_lastEmittedRow);
    });
    connect(m_model, &QueryModel::loaded, this, &ListGrid::modelLoaded);
    connect(m_model, &QueryModel::fetched, this, [this] {
        // Each fetched batch re-enters position() while a target is still being sought.
        if (m_positioning)
            position();
    });
}

ListGrid::~ListGrid() = default;

void ListGrid::setColumns(const QVector<ColumnSpec>& columns)
{
    m_model->setColumns(columns);
}

void ListGrid::setRowColour(RowColour colour)
{
    // An empty function removes row colouring; otherwise the delegate asks the function about each
    // row, passing this grid's model.
    if (!colour) {
        m_delegate->setRowStyler({});
        return;
    }
    m_delegate->setRowStyler([this, colour](int row) { return colour(*m_model, row); });
}

// --- Command declarations ------------------------------------------------

ListCommand ListCommand::separator()
{
    ListCommand c;
    c.kind = Kind::Separator;
    return c;
}

ListCommand ListCommand::refresh(const QString& hint, std::function<void()> run)
{
    // Without a run function, actionFor makes this command reload the grid.
    ListCommand c{QStringLiteral("RefreshBtn"), {}, hint, QStyle::SP_BrowserReload};
    c.kind = Kind::Refresh;
    c.run = std::move(run);
    return c;
}

ListCommand ListCommand::history(const QString& table, const QString& name)
{
    // History needs a current row; actionFor binds it to showHistory on the given table whatever
    // run holds.
    ListCommand c{name, QStringLiteral("Historia wiersza")};
    c.needsRow = true;
    c.kind = Kind::History;
    c.table = table;
    return c;
}

ListCommand ListCommand::printout(const QString& caption, const QString& name, std::function<void(int mode)> print,
                                  bool needsRow)
{
    ListCommand c{name, caption};
    c.needsRow = needsRow;
    // Each mode becomes a submenu item named after the command plus the mode: a command "Print"
    // gets items "Print2", "Print3" and "Print1", whose print function receives 2, 3 and 1.
    const std::pair<QString, int> modes[] = {
        {QStringLiteral("Drukuj"), 2}, {QStringLiteral("Zapisz PDF"), 3}, {QStringLiteral("Podgląd wydruku"), 1}};
    for (const auto& [text, mode] : modes)
        c.items.append({name + QString::number(mode), text, [print, mode = mode] { print(mode); }});
    return c;
}

ListCommand ListCommand::pick(const QString& name, const QString& menuText, const QString& hint,
                              QStyle::StandardPixmap icon, bool textBesideIcon)
{
    ListCommand c{name, menuText, hint, icon};
    c.kind = Kind::Pick;
    // Picking-only commands are visible only while the owning ListWindow is in picker mode.
    c.pickingOnly = true;
    c.textBesideIcon = textBesideIcon;
    return c;
}

// The action of a declared command, made at its first declaration.
QAction* ListGrid::actionFor(const ListCommand& command)
{
    // Actions are kept by name, so a second declaration with the same name gets the first one's
    // action, with its text and connection unchanged.
    if (QAction* known = m_commands.value(command.name))
        return known;
    auto* action = new QAction(this);
    action->setObjectName(command.name);
    // A command without menu text uses its hint as text; one without a hint uses its menu text as
    // tool tip.
    action->setText(command.menuText.isEmpty() ? command.hint : command.menuText);
    action->setToolTip(command.hint.isEmpty() ? command.menuText : command.hint);
    // SP_CustomBase means no icon; build() also gives such a command no tool button.
    if (command.icon != QStyle::SP_CustomBase)
        action->setIcon(icons::standard(command.icon));

    std::function<void()> run = command.run;
    if (!run && command.kind == ListCommand::Kind::Refresh)
        run = [this] { reload(); };
    if (command.kind == ListCommand::Kind::History)
        run = [this, table = command.table] { showHistory(table); };

    // Every way into a command passes the same gate.
    const auto gated = [this, needsRow = command.needsRow,
                        permission = command.permission](const std::function<void()>& body) {
        // The gate silently ignores a row command on an empty grid or with no current row, tests
        // the permission at trigger time, and routes database errors to the error box through
        // guarded.
        if (!body)
            return;
        if (needsRow && (isEmpty() || currentRow() < 0))
            return;
        if (!permission.isEmpty() && !HasPermission(permission)) {
            ShowNoPermission();
            return;
        }
        ListWindow::guarded(body);
    };

    // A command with items opens a submenu; each item runs its own function through the gate, and
    // the command's own run is not connected.
    if (!command.items.isEmpty()) {
        auto* sub = new QMenu(command.menuText, this);
        sub->setObjectName(command.name);
        for (const ListCommandItem& item : command.items) {
            QAction* entry = sub->addAction(item.text);
            entry->setObjectName(item.name);
            connect(entry, &QAction::triggered, this, [gated, run = item.run] { gated(run); });
        }
        action->setMenu(sub);
    } else if (run) {
        connect(action, &QAction::triggered, this, [gated, run] { gated(run); });
    }
    m_commands.insert(command.name, action);
    return action;
}

void ListGrid::setCommands(const ListCommands& commands)
{
    m_declared = commands;
    build();
}

void ListGrid::insertCommands(const QString& before, const ListCommands& commands)
{
    // An unknown `before` name appends at the end; separators never match.
    qsizetype at = m_declared.size();
    for (qsizetype i = 0; i < m_declared.size(); ++i)
        if (m_declared.at(i).kind != ListCommand::Kind::Separator && m_declared.at(i).name == before) {
            at = i;
            break;
        }
    for (const ListCommand& c : commands)
        m_declared.insert(at++, c);
    build();
}

void ListGrid::appendCommands(const ListCommands& commands)
{
    // The standard commands at the end stay last, behind their separator.
    qsizetype at = m_declared.size();
    while (at > 0 && m_declared.at(at - 1).kind == ListCommand::Kind::History)
        --at;
    // Only a separator directly before trailing History commands is stepped over: for [Add,
    // separator, History] the new commands go in at 1, between Add and the separator.
    if (at < m_declared.size() && at > 0 && m_declared.at(at - 1).kind == ListCommand::Kind::Separator)
        --at;
    for (const ListCommand& c : commands)
        m_declared.insert(at++, c);
    build();
}

void ListGrid::setToolBarOrder(const QStringList& names)
{
    m_toolBarOrder = names;
    build();
}

// Makes the pop-up menu, the tool buttons and the activating command from the
// declaration.
void ListGrid::build()
{
    // The menu is rebuilt from scratch, while the actions themselves survive in m_commands.
    m_menu->clear();
    m_doubleClick = nullptr;
    for (const ListCommand& c : std::as_const(m_declared)) {
        if (c.kind == ListCommand::Kind::Separator) {
            const QList<QAction*> items = m_menu->actions();
            // A separator follows only a non-separator item, so leading and repeated separators
            // vanish; a trailing one is removed after the loop.
            if (!items.isEmpty() && !items.constLast()->isSeparator())
                m_menu->addSeparator();
            continue;
        }
        QAction* action = actionFor(c);
        // Commands without menu text are reachable only from the tool bar.
        if (!c.menuText.isEmpty())
            m_menu->addAction(action);
        // When several commands activate, the last declared one handles double-click and Enter.
        if (c.activates)
            m_doubleClick = action;
    }
    if (!m_menu->actions().isEmpty() && m_menu->actions().constLast()->isSeparator())
        m_menu->removeAction(m_menu->actions().constLast());

    QList<const ListCommand*> buttons;
    const auto declared = [this](const QString& name) -> const ListCommand* {
        for (const ListCommand& c : std::as_const(m_declared))
            if (c.kind != ListCommand::Kind::Separator && c.name == name)
                return &c;
        return nullptr;
    };
    if (m_toolBarOrder.isEmpty()) {
        for (const ListCommand& c : std::as_const(m_declared))
            buttons.append(&c);
    } else {
        // With an explicit order, only the named commands that are declared get buttons, in that
        // order.
        for (const QString& name : std::as_const(m_toolBarOrder))
            if (const ListCommand* c = declared(name))
                buttons.append(c);
    }
    // The previous buttons are taken off first, so a rebuild does not duplicate them.
    if (m_toolBar)
        for (QAction* a : std::as_const(m_toolActions))
            m_toolBar->removeAction(a);
    m_toolActions.clear();
    for (const ListCommand* c : std::as_const(buttons)) {
        if (c->kind == ListCommand::Kind::Separator || c->icon == QStyle::SP_CustomBase)
            continue;
        // A grid without a shared bar gets its own vertical bar, made only when the first button
        // is needed and placed to the right of the view.
        if (!m_toolBar) {
            m_toolBar = new QToolBar(this);
            m_toolBar->setObjectName(m_name + QStringLiteral("Buttons"));
            m_toolBar->setOrientation(Qt::Vertical);
            m_toolBar->setIconSize(QSize(24, 24));
            m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
            static_cast<QHBoxLayout*>(layout())->addWidget(m_toolBar);
        }
        QAction* action = actionFor(*c);
        // Tool buttons of other owners (widgets added to a shared bar) stay
        // behind the commands.
        QAction* after = nullptr;
        // Inserting before the first action that is not a command keeps widgets other owners put
        // on a shared bar behind all command buttons; with none, the action is appended.
        const QList<QAction*> ours = m_commands.values();
        for (QAction* a : m_toolBar->actions())
            if (!ours.contains(a)) {
                after = a;
                break;
            }
        m_toolBar->insertAction(after, action);
        m_toolActions.append(action);
        if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(action))) {
            button->setObjectName(c->name);
            if (action->menu())
                button->setPopupMode(QToolButton::InstantPopup);
            if (c->textBesideIcon)
                button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
    }
}

void ListGrid::setCommandsEnabled(bool enabled)
{
    // A shared bar also holds other owners' widgets, so only a bar this grid created is disabled
    // as a whole.
    if (m_toolBar && m_toolBar->parent() == this)
        m_toolBar->setEnabled(enabled);
    for (QAction* action : std::as_const(m_commands))
        action->setEnabled(enabled);
}

bool ListGrid::isEmpty() const
{
    return m_model->rowCount() == 0;
}

int ListGrid::currentRow() const
{
    const QModelIndex index = m_view->currentIndex();
    return index.isValid() ? index.row() : -1;
}

int ListGrid::currentId() const
{
    // With no current row the value is invalid and the id is 0.
    return currentValue(m_keyField).toInt();
}

QVariant ListGrid::currentValue(const QString& field) const
{
    const int row = currentRow();
    return row < 0 ? QVariant() : m_model->value(row, field);
}

bool ListGrid::locate(int id)
{
    const int row = m_model->findRow(m_keyField, id);
    if (row >= 0) {
        applyRow(row);
        return true;
    }
    // When the id is not among the rows and the model can read more, positioning goes on through
    // later batches and false is returned, even if a later batch holds the id.
    if (m_model->canFetchMore()) {
        m_positioning = true;
        m_target = Target::Id;
        m_targetValue = id;
        m_batchesRead = 0;
        position();
    }
    return false;
}

void ListGrid::setCurrentRow(int row)
{
    // A loaded row, or any row when nothing more can be read, applies at once, clamped to the last
    // row; an empty model gives -1 and clears the current index. Row 250 with 200 loaded and more
    // to read starts reading batches instead.
    if (row < m_model->rowCount() || !m_model->canFetchMore()) {
        applyRow(qMin(row, m_model->rowCount() - 1));
        return;
    }
    m_positioning = true;
    m_target = Target::Row;
    m_targetValue = row;
    m_batchesRead = 0;
    position();
}

void ListGrid::applyRow(int row)
{
    if (row < 0) {
        m_view->setCurrentIndex({});
    } else {
        const QModelIndex index = m_model->index(row, 0);
        m_view->selectionModel()->setCurrentIndex(index,
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_view->scrollTo(index);
    }
}

bool ListGrid::load(Target target, int value)
{
    // Without a query function nothing loads and the result is false.
    if (!m_query)
        return false;
    const ListQuery q = m_query();
    m_loaded = true;
    // The target is set before setQuery, so the loaded signal positions on it.
    m_positioning = true;
    m_target = target;
    m_targetValue = value;
    m_batchesRead = 0;
    return m_model->setQuery(q.sql(), q.params());
}

bool ListGrid::reload()
{
    const int id = currentId();
    // A current id of 0, which also stands for no current row, falls back to the first row.
    return id != 0 ? load(Target::Id, id) : load(Target::First, 0);
}

bool ListGrid::reloadAndLocate(int id)
{
    return load(Target::Id, id);
}

bool ListGrid::reloadKeepingPosition()
{
    // With no current row the target is row 0.
    return load(Target::Row, qMax(0, currentRow()));
}

bool ListGrid::requery()
{
    return load(Target::First, 0);
}

void ListGrid::clear()
{
    m_positioning = false;
    m_model->clear();
    // The change to no row is emitted only if the grid has not already reported it.
    if (m_lastEmittedRow != -1) {
        m_lastEmittedRow = -1;
        emit currentRowChanged(-1);
    }
}

bool ListGrid::busy() const
{
    return m_positioning || m_model->isLoading();
}

void ListGrid::modelLoaded(bool /*ok*/)
{
    // A load started on the model without load() has no target, so the first row is taken.
    if (!m_positioning) {
        // Loaded by a direct call on the model.
        m_positioning = true;
        m_target = Target::First;
    }
    position();
}

// Looks for the target among the loaded rows and reads on (a bounded number
// of batches) while it is not there.
void ListGrid::position()
{
    // Called again from the loaded or fetched signal once the model is idle.
    if (m_model->isLoading())
        return;
    int row = -1;
    bool readOn = false;
    switch (m_target) {
    case Target::First:
        row = 0;
        break;
    case Target::Id:
        row = m_model->findLoadedRow(m_keyField, m_targetValue);
        readOn = row < 0;
        break;
    case Target::Row:
        row = m_targetValue < m_model->rowCount() ? m_targetValue : -1;
        readOn = row < 0;
        break;
    }
    // At most LocateBatches batches are read per target. Example: a Row target of 250 with 200
    // rows loaded reads one more batch and returns, re-entering from the fetched signal.
    if (readOn && m_model->canFetchMore() && m_batchesRead < LocateBatches) {
        ++m_batchesRead;
        m_model->fetchMore();
        return;
    }
    if (row < 0)
        row = m_target == Target::Row ? m_model->rowCount() - 1 : 0;
    finishPositioning(qMin(row, m_model->rowCount() - 1));
}

void ListGrid::finishPositioning(int row)
{
    // m_applying keeps the view's own currentRowChanged from being forwarded, so the signal goes
    // out only once, below.
    m_applying = true;
    applyRow(row);
    m_applying = false;
    m_positioning = false;
    // Also for the same row number: it may hold another record now.
    m_lastEmittedRow = currentRow();
    emit currentRowChanged(m_lastEmittedRow);
    emit reloaded();
}

void ListGrid::activate()
{
    // Only the nearest ListWindow above counts. Its master grid in picker mode picks unless a pick
    // command exists and is disabled; a detail grid, or a window that is not picking, falls
    // through.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        auto* list = qobject_cast<ListWindow*>(p);
        if (!list)
            continue;
        if (list->master() == this && list->pickerMode()) {
            if (!list->pickCommand() || list->pickCommand()->isEnabled())
                list->pick();
            return;
        }
        break;
    }
    // A declared activating command takes precedence over the activated signal, and when it is
    // disabled it swallows the activation.
    if (m_doubleClick) {
        if (m_doubleClick->isEnabled())
            m_doubleClick->trigger();
        return;
    }
    if (currentRow() >= 0)
        emit activated(currentRow());
}

void ListGrid::runEditor(const std::function<int()>& launcher)
{
    const int id = launcher();
    // An id of 0 means the editor did not save, so the grid is left as it was.
    if (id != 0)
        reloadAndLocate(id);
}

void ListGrid::editCurrent(const std::function<int(int id)>& launcher)
{
    if (isEmpty() || currentRow() < 0)
        return;
    // The id is read before the editor runs, since running the editor may change the grid.
    const int current = currentId();
    runEditor([&] { return launcher(current); });
}

void ListGrid::deleteCurrent(const QString& permissionCode, const std::function<void(int id)>& remove)
{
    // A refused user learns it also before an empty list.
    if (!permissionCode.isEmpty() && !HasPermission(permissionCode)) {
        ShowNoPermission();
        return;
    }
    if (isEmpty() || currentRow() < 0)
        return;
    if (!ConfirmDelete())
        return;
    const int id = currentId();
    // A failed delete still reloads, so the list shows what the database holds.
    ListWindow::guarded([&] { remove(id); });
    // The grid reloads on the same row number, clamped to the last row when the list became
    // shorter.
    reloadKeepingPosition();
}

void ListGrid::showHistory(const QString& tableName)
{
    if (isEmpty() || currentRow() < 0)
        return;
    OpenHistory(currentId(), tableName);
}

void ListGrid::showPopup(const QPoint& pos)
{
    bool any = false;
    // Hidden actions, such as picking-only commands outside picker mode, do not count, so a menu
    // holding only those is not opened.
    for (QAction* a : m_menu->actions())
        any = any || (a->isVisible() && !a->isSeparator());
    if (any)
        m_menu->popup(m_view->viewport()->mapToGlobal(pos));
}

bool ListGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter with a current row activates like a double click, and the key is consumed so the
        // view does not handle it too.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && currentRow() >= 0) {
            activate();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- ListWindow -------------------------------------------------------------

ListWindow::ListWindow(QWidget* parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_toolBar(new QToolBar(this)), m_filterBar(new QWidget(this)),
      m_filterLayout(new QHBoxLayout(m_filterBar)), m_vertical(new QSplitter(Qt::Vertical, this)),
      m_body(new QSplitter(Qt::Horizontal, m_vertical))
{
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(2);

    // The master grid puts its command buttons onto this top bar.
    m_toolBar->setObjectName(QStringLiteral("TopBar"));
    m_toolBar->setIconSize(QSize(32, 32));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolBar->setMovable(false);
    m_layout->addWidget(m_toolBar);

    m_filterBar->setObjectName(QStringLiteral("FilterBar"));
    m_filterLayout->setContentsMargins(0, 0, 0, 0);
    m_filterLayout->addStretch();
    // The filter bar stays hidden until a search field, caption or filter list is added.
    m_filterBar->hide();
    m_layout->addWidget(m_filterBar);

    m_master = new ListGrid(QStringLiteral("DBGrid1"), m_toolBar, m_body);
    // The query function calls listQuery at each load, so the current filters and sort order take
    // effect.
    m_master->setQuery([this] { return listQuery(); });
    m_body->addWidget(m_master);
    m_body->setStretchFactor(0, 3);
    m_body->setChildrenCollapsible(false);
    m_vertical->addWidget(m_body);
    m_vertical->setChildrenCollapsible(false);
    m_layout->addWidget(m_vertical, 1);

    // Each change of the master's row reloads the details that can be seen.
    connect(m_master, &ListGrid::currentRowChanged, this, [this](int row) {
        emit currentRowChanged(row);
        loadDetails();
    });
    connect(m_master, &ListGrid::reloaded, this, &ListWindow::reloaded);
    // Clicks only sort after setSortable; without a sort field, headerClicked returns early.
    connect(m_master->view()->horizontalHeader(), &QHeaderView::sectionClicked, this, &ListWindow::headerClicked);
}

ListWindow::~ListWindow() = default;

QAction* ListWindow::command(const QString& name) const
{
    // The master's commands are searched before the details' commands.
    if (QAction* a = m_master->command(name))
        return a;
    for (ListGrid* d : m_details)
        if (QAction* a = d->command(name))
            return a;
    return nullptr;
}

ListCommands ListWindow::withPicking(ListCommands commands)
{
    // A Pick command without its own function picks the current row.
    for (ListCommand& c : commands)
        if (c.kind == ListCommand::Kind::Pick && !c.run)
            c.run = [this] { pick(); };
    return commands;
}

void ListWindow::setCommands(const ListCommands& commands)
{
    m_master->setCommands(withPicking(commands));
    // Visibility is reset after every change of commands, because build() may have created new
    // picking actions.
    showPickingCommands();
}

void ListWindow::insertCommands(const QString& before, const ListCommands& commands)
{
    m_master->insertCommands(before, withPicking(commands));
    showPickingCommands();
}

void ListWindow::appendCommands(const ListCommands& commands)
{
    m_master->appendCommands(withPicking(commands));
    showPickingCommands();
}

QAction* ListWindow::pickCommand() const
{
    // The first Pick command counts; with none the result is null, and activate then picks without
    // checking.
    for (const ListCommand& c : m_master->commands())
        if (c.kind == ListCommand::Kind::Pick)
            return m_master->command(c.name);
    return nullptr;
}

void ListWindow::showPickingCommands()
{
    for (const ListCommand& c : m_master->commands())
        if (c.pickingOnly)
            if (QAction* a = m_master->command(c.name))
                a->setVisible(m_pickerMode);
}

void ListWindow::setCommandsEnabled(bool enabled)
{
    // The details' commands are not touched.
    m_toolBar->setEnabled(enabled);
    m_master->setCommandsEnabled(enabled);
}

ListGrid* ListWindow::addDetail(const DetailSpec& spec)
{
    auto* detail = new ListGrid(spec.name, nullptr, this);
    detail->setKeyField(spec.keyField);
    detail->setColumns(spec.columns);
    detail->setLoadErrorsShown(!spec.silentErrors);
    m_detailQueries.insert(detail, spec.query);
    // The detail query receives the master id recorded for this detail: -1 before any load and
    // while its tab is hidden, 0 when the master has no row.
    detail->setQuery([this, detail] { return m_detailQueries.value(detail)(m_detailLoadedFor.value(detail)); });
    // A side pane puts a title label above the grid. A tab detail goes into one tab widget made
    // with the first such detail, which shares the height 3:2 with the master.
    if (spec.placement == DetailPlacement::Side) {
        auto* pane = new QWidget(m_body);
        pane->setObjectName(spec.name + QStringLiteral("Pane"));
        auto* paneLayout = new QVBoxLayout(pane);
        paneLayout->setContentsMargins(0, 0, 0, 0);
        paneLayout->addWidget(new QLabel(spec.title, pane));
        paneLayout->addWidget(detail, 1);
        addSidePane(pane, 1);
    } else {
        if (!m_tabs) {
            m_tabs = new QTabWidget(m_vertical);
            m_tabs->setObjectName(QStringLiteral("DetailTabs"));
            m_vertical->addWidget(m_tabs);
            m_vertical->setStretchFactor(0, 3);
            m_vertical->setStretchFactor(1, 2);
            // Changing tab loads the newly shown detail, which was skipped while it was hidden.
            connect(m_tabs, &QTabWidget::currentChanged, this, [this] { loadDetails(); });
        }
        m_tabs->addTab(detail, spec.title);
    }
    m_details.append(detail);
    m_detailLoadedFor.insert(detail, -1);
    return detail;
}

ListGrid* ListWindow::detail(const QString& name) const
{
    // A detail is found by its view's object name, which is the name from its spec.
    for (ListGrid* d : m_details)
        if (d->view()->objectName() == name)
            return d;
    return nullptr;
}

// Loads the details that can be seen for the master's current row; a tab
// that is not shown loads when it is chosen.
void ListWindow::loadDetails()
{
    for (ListGrid* d : std::as_const(m_details)) {
        const bool inTab = m_tabs && m_tabs->indexOf(d) >= 0;
        // A hidden tab is marked as not loaded and waits until it is chosen.
        if (inTab && m_tabs->currentWidget() != d) {
            m_detailLoadedFor.insert(d, -1);
            continue;
        }
        loadDetail(d);
    }
}

void ListWindow::loadDetail(ListGrid* detail)
{
    const int id = m_master->currentId();
    // A missing or non-positive master id empties the detail instead of querying it.
    if (id <= 0) {
        m_detailLoadedFor.insert(detail, 0);
        detail->clear();
        return;
    }
    m_detailLoadedFor.insert(detail, id);
    // A target set by reloadAndLocate is used once; later loads requery from the first row.
    if (m_detailTargets.contains(detail))
        detail->reloadAndLocate(m_detailTargets.take(detail));
    else
        detail->requery();
}

bool ListWindow::reloadAndLocate(int masterId, ListGrid* detail, int detailId)
{
    // The detail is located when the master reload emits its row and loadDetail runs for it; a
    // hidden tab keeps the target until it is shown.
    m_detailTargets.insert(detail, detailId);
    return m_master->reloadAndLocate(masterId);
}

bool ListWindow::busy() const
{
    if (m_master->busy())
        return true;
    for (ListGrid* d : m_details)
        if (d->busy())
            return true;
    return false;
}

QLineEdit* ListWindow::addSearchField(const QString& name, const QString& hint, int width, int maxLength)
{
    auto* edit = new QLineEdit(m_filterBar);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    edit->setPlaceholderText(hint);
    edit->setToolTip(hint);
    edit->setFixedWidth(width);
    edit->installEventFilter(this);
    // Inserting before the last layout item keeps the trailing stretch at the end, so filter
    // widgets line up from the left.
    m_filterLayout->insertWidget(m_filterLayout->count() - 1, edit);
    m_filterBar->show();
    m_searchFields.append(edit);
    return edit;
}

QLabel* ListWindow::addFilterCaption(const QString& text)
{
    auto* label = new QLabel(text, m_filterBar);
    m_filterLayout->insertWidget(m_filterLayout->count() - 1, label);
    m_filterBar->show();
    return label;
}

QComboBox* ListWindow::addFilterList(const QString& name, const QString& hint, int width, FilterFill fill,
                                     QComboBox* dependsOn)
{
    auto* list = new QComboBox(m_filterBar);
    list->setObjectName(name);
    list->setToolTip(hint);
    list->setPlaceholderText(hint);
    list->setEditable(false);
    list->setMinimumWidth(width);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Any change of the choice requeries the master, whether the user or code that does not block
    // signals made it.
    connect(list, &QComboBox::currentIndexChanged, this, [this, list] { filterChanged(list); });
    m_filterLayout->insertWidget(m_filterLayout->count() - 1, list);
    m_filterBar->show();
    m_filters.append({list, std::move(fill), dependsOn});
    return list;
}

void ListWindow::filterChanged(QComboBox* list)
{
    // Lists that offer what this one chose follow it; the grid runs once.
    refillDependents(list);
    requery();
}

void ListWindow::refillDependents(QComboBox* list)
{
    for (const Filter& f : std::as_const(m_filters)) {
        if (f.dependsOn != list || !f.fill)
            continue;
        {
            const QSignalBlocker block(f.list);
            f.fill(f.list);
        }
        // The refill recurses, so lists that depend on a dependent follow as well.
        refillDependents(f.list);
    }
}

void ListWindow::refillFilters()
{
    for (const Filter& f : std::as_const(m_filters)) {
        if (!f.fill)
            continue;
        // Blocked signals keep each refill from starting a query.
        const QSignalBlocker block(f.list);
        f.fill(f.list);
    }
}

void ListWindow::setFiltersAtBottom(bool bottom)
{
    m_layout->removeWidget(m_filterBar);
    if (bottom)
        m_layout->addWidget(m_filterBar);
    else
        m_layout->insertWidget(1, m_filterBar);
}

void ListWindow::addSidePane(QWidget* pane, int stretch)
{
    m_body->addWidget(pane);
    m_body->setStretchFactor(m_body->indexOf(pane), stretch);
}

namespace {

// A sort field may name its table ("T.DATE_E"); the column of the grid names
// the field alone ("DATE_E").
bool sameSortField(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    // Example: "T.DATE_E" and "date_e" match. A name without a dot is compared whole, and an empty
    // name never matches.
    const auto bare = [](const QString& f) { return f.mid(f.lastIndexOf(u'.') + 1); };
    return bare(a).compare(bare(b), Qt::CaseInsensitive) == 0;
}

} // namespace

void ListWindow::setSortable(const QString& field, Qt::SortOrder order, bool initialIsClick)
{
    m_sortField = field;
    m_sortOrder = order;
    // With initialIsClick, the first click on the initial column flips its order instead of
    // treating it as a new column.
    m_clickedField = initialIsClick ? field : QString();
    QHeaderView* header = grid()->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    const auto& cols = model()->columns();
    // Every column whose field matches gets the indicator.
    for (int i = 0; i < cols.size(); ++i)
        if (sameSortField(cols[i].field, field))
            header->setSortIndicator(i, order);
}

QString ListWindow::orderBy() const
{
    if (m_sortField.isEmpty())
        return {};
    // Example: field "T.DATE_E" descending gives "Order by T.DATE_E Desc"; with no sort field the
    // result is an empty string.
    return QStringLiteral("Order by ") + m_sortField +
           (m_sortOrder == Qt::AscendingOrder ? QStringLiteral(" Asc") : QStringLiteral(" Desc"));
}

void ListWindow::headerClicked(int section)
{
    if (m_sortField.isEmpty())
        return;
    const QString field = model()->columns().value(section).field;
    // Columns without a field do not sort.
    if (field.isEmpty())
        return;
    // Clicking the column clicked last flips the order; a new column keeps the current order
    // unless m_newColumnOrder sets one.
    if (sameSortField(field, m_clickedField))
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else {
        m_sortField = field;
        if (m_newColumnOrder)
            m_sortOrder = *m_newColumnOrder;
    }
    m_clickedField = field;
    grid()->horizontalHeader()->setSortIndicator(section, m_sortOrder);
    // The reload keeps the current record by its id.
    reload();
}

ListQuery ListWindow::listQuery() const
{
    return m_baseQuery;
}

void ListWindow::fillList(QComboBox* list, const QString& first, const ListQuery& query, const RowText& text,
                          const RowId& id, const QVariant& firstId)
{
    const QSignalBlocker block(list);
    // The previous choice stays when its text is still offered; otherwise the first entry is
    // chosen. Signals are blocked throughout, and a database error is not caught here.
    const QString chosen = list->currentText();
    list->clear();
    list->addItem(first, firstId);
    db::Query q(&DM().DB_Corvex);
    query.bindTo(q);
    q.open();
    while (q.next())
        list->addItem(text ? text(q) : q.value(0).toString(), id ? id(q) : QVariant());
    list->setCurrentIndex(qMax(0, list->findText(chosen, Qt::MatchExactly)));
}

void ListWindow::fillTexts(QComboBox* list, const QString& first, const ListQuery& query)
{
    const QSignalBlocker block(list);
    // The first entry is not a real choice, so only a later item is remembered.
    const QString chosen = list->currentIndex() > 0 ? list->currentText() : QString();
    list->clear();
    list->addItem(first);
    if (!query.isEmpty()) {
        guarded([&] {
            fillList(list, first, query);
            // An empty value cannot be chosen sensibly: "= ''" would miss the
            // rows where it is NULL.
            for (int i = list->count() - 1; i > 0; --i)
                if (list->itemText(i).isEmpty())
                    list->removeItem(i);
        });
    }
    list->setCurrentIndex(chosen.isEmpty() ? 0 : qMax(0, list->findText(chosen, Qt::MatchExactly)));
}

void ListWindow::setPicking(bool on)
{
    m_pickerMode = on;
    // A new picking session starts with nothing picked.
    if (on)
        m_picked.reset();
    showPickingCommands();
}

void ListWindow::pick()
{
    // An empty list picks 0, which ShowPicker reports as nothing.
    m_picked = isEmpty() ? 0 : currentId();
    emit picked(*m_picked);
    // An embedded list only reports the pick; a top-level list also closes.
    if (isWindow())
        close();
}

bool ListWindow::guarded(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const db::DbCancelled&) {
        return false;
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        return false;
    }
}

void ListWindow::opening()
{
    reload();
}

void ListWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first load runs on the first show only, so hiding and showing again leaves the grid as
    // it was.
    if (!m_shownOnce) {
        m_shownOnce = true;
        guarded([this] { opening(); });
    }
}

bool ListWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && m_searchFields.contains(edit)) {
            // Keys that leave the text as it was (arrows, Home, Shift ...)
            // start no query.
            const QString before = m_searchTexts.value(edit);
            if (edit->text() != before) {
                m_searchTexts.insert(edit, edit->text());
                requery();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
