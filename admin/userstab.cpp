/*
 * Lays out the user administration page: a fixed-width column with the user list, the user's
 * fields and the save and delete buttons, beside permission group boxes placed three to a column.
 * AppUsersList shows login names after a first "new user" item, and the hidden AppUserId holds the
 * matching ids at the same positions, "0" first. Showing the page empties and disables it. Once
 * the window has settled, the page reads the list if it is still visible and administration is
 * allowed, and only a successful read enables it. Picking a user loads its fields; saving and
 * deleting go through useraccounts and reread the list afterwards.
 */
#include "admin/userstab.h"

#include "admin/useraccounts.h"
#include "core/permissioncodes.h"
#include "core/runtime.h"
#include "db/datamodule.h"
#include "db/dberror.h"
#include "db/query.h"
#include "services/confirmations.h"
#include "services/launchers.h"
#include "services/permissions.h"
#include "ui/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString NewUserItem = QStringLiteral("Dodaj nowego lub wybierz z listy");
// Seven groups, for example, give columns of three, three and one.
constexpr int GroupsPerColumn = 3;
constexpr int FieldsWidth = 200;

QLineEdit* lineEdit(const QString& name, int maxLength, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    return e;
}

QPushButton* button(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

UsersTab::UsersTab(QWidget* parent)
    : QWidget(parent), AppUsersList(new QComboBox(this)), AppUserId(new QComboBox(this)),
      AppUser_USERNAME(lineEdit(QStringLiteral("AppUser_USERNAME"), 50, this)),
      AppUser_FULLNAME(lineEdit(QStringLiteral("AppUser_FULLNAME"), 150, this)), PersonFind(new QToolButton(this)),
      AppUser_PASSOWRD(lineEdit(QStringLiteral("AppUser_PASSOWRD"), 50, this)),
      AppUser_RePASSOWRD(lineEdit(QStringLiteral("AppUser_RePASSOWRD"), 50, this)),
      AppUser_EMAIL(lineEdit(QStringLiteral("AppUser_EMAIL"), 150, this)),
      SaveAppUser(button(QStringLiteral("SaveAppUser"), QStringLiteral("Zapisz"), this)),
      DelAppUser(button(QStringLiteral("DelAppUser"), QStringLiteral("Usuń"), this))
{
    setObjectName(QStringLiteral("UsersTab"));
    AppUsersList->setObjectName(QStringLiteral("AppUsersList"));
    AppUserId->setObjectName(QStringLiteral("AppUserId"));
    // AppUserId is never shown; it only keeps each listed user's id at that user's position in
    // AppUsersList.
    AppUserId->hide();
    AppUser_PASSOWRD->setEchoMode(QLineEdit::Password);
    AppUser_RePASSOWRD->setEchoMode(QLineEdit::Password);
    PersonFind->setObjectName(QStringLiteral("PersonFind"));
    PersonFind->setText(QStringLiteral("..."));
    PersonFind->setToolTip(QStringLiteral("Wybór z listy pracowników"));

    // The user's own fields take a narrow column, long captions wrapped, so
    // that the three columns of panels beside it fit an office screen.
    auto* fieldsColumn = new QWidget(this);
    // The column is as wide as the style needs to show NewUserItem whole in the combo box, but
    // never under FieldsWidth: a need of 240 gives 240, a need of 150 gives 200.
    fieldsColumn->setObjectName(QStringLiteral("FieldsColumn"));
    AppUsersList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    AppUsersList->setMinimumContentsLength(10);
    // Wide enough for the list's first item to be read whole.
    {
        QStyleOptionComboBox option;
        option.initFrom(AppUsersList);
        const QSize text(AppUsersList->fontMetrics().horizontalAdvance(NewUserItem),
                         AppUsersList->fontMetrics().height());
        const int needed =
            AppUsersList->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, AppUsersList).width();
        fieldsColumn->setFixedWidth(qMax(FieldsWidth, needed));
    }
    auto* fields = new QVBoxLayout(fieldsColumn);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->addWidget(AppUsersList);
    fields->addSpacing(8);
    const auto caption = [this, fields](const QString& text, QWidget* buddy) {
        auto* label = new QLabel(text, this);
        label->setBuddy(buddy);
        label->setWordWrap(true);
        fields->addWidget(label);
    };
    caption(QStringLiteral("Nazwa logowania użytkownika (5-50 znaków)"), AppUser_USERNAME);
    fields->addWidget(AppUser_USERNAME);
    caption(QStringLiteral("Nazwa użytkownika do dokumentów"), AppUser_FULLNAME);
    auto* fullName = new QHBoxLayout;
    fullName->addWidget(AppUser_FULLNAME, 1);
    fullName->addWidget(PersonFind);
    fields->addLayout(fullName);
    caption(QStringLiteral("Hasło (5-50 znaków)"), AppUser_PASSOWRD);
    fields->addWidget(AppUser_PASSOWRD);
    caption(QStringLiteral("Powtórz hasło"), AppUser_RePASSOWRD);
    fields->addWidget(AppUser_RePASSOWRD);
    caption(QStringLiteral("Adres e-mail"), AppUser_EMAIL);
    fields->addWidget(AppUser_EMAIL);
    fields->addSpacing(8);
    auto* commands = new QHBoxLayout;
    commands->addWidget(SaveAppUser);
    commands->addWidget(DelAppUser);
    fields->addLayout(commands);
    fields->addStretch();

    // The panels run down three columns in their order, so that no column
    // is much longer than another.
    auto* groups = new QHBoxLayout;
    // Group 0 always starts a column, so column is set before the first panel is added to it.
    QVBoxLayout* column = nullptr;
    const QStringList& titles = Permissions::groupsInDisplayOrder();
    for (int g = 0; g < titles.size(); ++g) {
        // Every check box is named after its permission code, which is how saving and loading
        // match boxes to Account::granted.
        if (g % GroupsPerColumn == 0) {
            column = new QVBoxLayout;
            groups->addLayout(column);
        }
        auto* panel = new QGroupBox(titles.at(g), this);
        panel->setObjectName(QStringLiteral("GroupPanel%1").arg(g + 1));
        auto* rows = new QVBoxLayout(panel);
        rows->setSpacing(0);
        QList<QCheckBox*> own;
        for (const Permissions::Code& c : Permissions::codesOfGroup(titles.at(g))) {
            auto* box = new QCheckBox(c.caption, panel);
            box->setObjectName(c.code);
            rows->addWidget(box);
            own.append(box);
        }
        rows->addSpacing(4);
        auto* setAll = button(QStringLiteral("SetAll%1").arg(g + 1), QStringLiteral("Zaznacz wszystkie"), panel);
        auto* clearAll = button(QStringLiteral("ClearAll%1").arg(g + 1), QStringLiteral("Odznacz wszystkie"), panel);
        auto* panelCommands = new QHBoxLayout;
        panelCommands->setSpacing(6);
        panelCommands->addWidget(setAll);
        panelCommands->addWidget(clearAll);
        rows->addLayout(panelCommands);
        // Each panel's buttons act only on that panel's boxes, captured as a list of pointers.
        // Using the panel as the context ends the connection together with the panel.
        connect(setAll, &QPushButton::clicked, panel, [own] {
            for (QCheckBox* b : own)
                b->setChecked(true);
        });
        connect(clearAll, &QPushButton::clicked, panel, [own] {
            for (QCheckBox* b : own)
                b->setChecked(false);
        });
        column->addWidget(panel);
        // Only a full column gets a closing stretch; a last, shorter column gets none.
        if (g % GroupsPerColumn == GroupsPerColumn - 1)
            column->addStretch();
        m_groups.append(panel);
        m_boxes += own;
    }

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(fieldsColumn);
    layout->addLayout(groups, 1);

    // Each index change loads the picked user; emptyPage and readList block this signal while they
    // refill the list.
    connect(AppUsersList, &QComboBox::currentIndexChanged, this, &UsersTab::AppUsersListChange);
    connect(SaveAppUser, &QPushButton::clicked, this, &UsersTab::SaveAppUserClick);
    connect(DelAppUser, &QPushButton::clicked, this, &UsersTab::DelAppUserClick);
    connect(PersonFind, &QToolButton::clicked, this, &UsersTab::PersonFindClick);

    // Nothing is read before the page is shown: the window also opens
    // before any login, with this page hidden.
    AppUsersList->addItem(NewUserItem);
    // The first pair stands for "new user", with id 0 at position 0.
    AppUserId->addItem(QStringLiteral("0"));
}

UsersTab::~UsersTab() = default;

void UsersTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Every showing drops what the page held, including unsaved edits, before the list is read
    // again.
    emptyPage();
    // Read once the window has settled: a window that opens with its
    // database page only passes through this page on the way.
    QTimer::singleShot(0, this, [this] {
        // If the page was already left before the queued call runs, nothing is read and the page
        // stays empty and disabled.
        if (isVisible())
            readList();
    });
}

bool UsersTab::mayAdminister() const
{
    // Read, save and delete each ask this first inside their try block and return without a change
    // when it refuses.
    return MayConfigure(Permissions::ManageUsers);
}

void UsersTab::setUsable(bool usable)
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{AppUsersList, AppUser_USERNAME, AppUser_FULLNAME, AppUser_PASSOWRD,
                                         AppUser_RePASSOWRD, AppUser_EMAIL, SaveAppUser, DelAppUser})
        w->setEnabled(usable);
    // Disabling a group box disables all of its check boxes and both of its panel buttons.
    for (QGroupBox* g : m_groups)
        g->setEnabled(usable);
}

void UsersTab::emptyPage()
{
    {
        // The blocker keeps AppUsersListChange from running while the items are replaced;
        // clearFields then empties the fields directly.
        const QSignalBlocker blocker(AppUsersList);
        AppUsersList->clear();
        AppUserId->clear();
        AppUsersList->addItem(NewUserItem);
        AppUserId->addItem(QStringLiteral("0"));
    }
    clearFields();
    // Until the list has been read, and whenever it cannot be, the page
    // offers nothing: a save would check new names against an empty list.
    setUsable(false);
}

void UsersTab::readList()
{
    // The page is emptied first, so a refusal or a DbError leaves it empty and disabled; only a
    // completed read reaches setUsable(true).
    emptyPage();
    try {
        if (!mayAdminister())
            return;
        const QList<useraccounts::ListedUser> users = useraccounts::listUsers(DM().DB_Corvex);
        const QSignalBlocker blocker(AppUsersList);
        for (const useraccounts::ListedUser& u : users) {
            AppUsersList->addItem(u.loginName);
            AppUserId->addItem(QString::number(u.id));
        }
        // Set under the blocker, so the "new user" item is selected without loading anything into
        // the already cleared fields.
        AppUsersList->setCurrentIndex(0);
        AppUserId->setCurrentIndex(0);
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        return;
    }
    setUsable(true);
}

void UsersTab::clearFields()
{
    for (QLineEdit* e : {AppUser_USERNAME, AppUser_FULLNAME, AppUser_PASSOWRD, AppUser_RePASSOWRD, AppUser_EMAIL})
        e->clear();
    for (QCheckBox* b : m_boxes)
        b->setChecked(false);
    // The stored name is compared only for an existing user, which checks whether a save is a
    // rename.
    m_storedLoginName.clear();
}

int UsersTab::selectedId() const
{
    // Takes the id at the same position as the selection: position 0 gives "0" and so 0, and an
    // empty list gives an empty text, also 0.
    return AppUserId->itemText(AppUsersList->currentIndex()).toInt();
}

void UsersTab::AppUsersListChange(int position)
{
    // The hidden list follows the selection. The fields are cleared before the load, so a failed
    // or missing load leaves them empty.
    AppUserId->setCurrentIndex(position);
    clearFields();
    // Position 0 is the new-user item and -1 is no selection; both leave an empty form.
    if (position <= 0)
        return;
    useraccounts::Account account;
    try {
        if (!useraccounts::loadAccount(DM().DB_Corvex, selectedId(), &account))
            return;
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        return;
    }
    AppUser_USERNAME->setText(account.loginName);
    AppUser_FULLNAME->setText(account.fullName);
    AppUser_EMAIL->setText(account.email);
    // Kept so that a later save can tell whether the login name was changed.
    m_storedLoginName = account.loginName;
    for (QCheckBox* b : m_boxes)
        b->setChecked(account.granted.contains(b->objectName()));
}

// The display name from a worker picked in the staff list; leaving the list
// without a pick changes nothing.
void UsersTab::PersonFindClick()
{
    // No pick, or an id of 0 or less, changes nothing; a worker with no row leaves the field as it
    // was.
    const int id = PickStaffMember().value_or(0);
    if (id <= 0)
        return;
    try {
        db::Query q(&DM().DB_Corvex);
        q.setSql(QStringLiteral("Select PName,PSurName From Persons"));
        q.addLine(QStringLiteral("Where ID_Persons=") + QString::number(id));
        q.open();
        if (q.next())
            AppUser_FULLNAME->setText(q.asString(QStringLiteral("PNAME")) + u' ' +
                                      q.asString(QStringLiteral("PSURNAME")));
        q.close();
    } catch (const db::DbError& e) {
        Msg::error(e.text());
    }
}

void UsersTab::SaveAppUserClick()
{
    const int position = AppUsersList->currentIndex();
    useraccounts::SaveRequest request;
    // A selected user is saved under its id; the first item makes the save a new user.
    request.id = position > 0 ? selectedId() : 0;
    request.storedLoginName = m_storedLoginName;
    // Every listed name except the first item and the selected user: with [new, anna, bob] and bob
    // selected, only anna is checked for duplicates.
    for (int i = 1; i < AppUsersList->count(); ++i) {
        if (i != position)
            request.otherNames.append(AppUsersList->itemText(i));
    }
    request.loginName = AppUser_USERNAME->text();
    request.password = AppUser_PASSOWRD->text();
    request.repeatedPassword = AppUser_RePASSOWRD->text();

    useraccounts::Account account;
    account.loginName = request.loginName;
    account.fullName = AppUser_FULLNAME->text();
    account.email = AppUser_EMAIL->text();
    for (QCheckBox* b : m_boxes) {
        if (b->isChecked())
            account.granted.insert(b->objectName());
    }

    try {
        if (!mayAdminister())
            return;
        const QString refused = useraccounts::refusal(request);
        if (!refused.isEmpty()) {
            Msg::plain(refused);
            return;
        }
        // Nobody could administer the users any more.
        if (request.id > 0 && !account.granted.contains(Permissions::ManageUsers) &&
            useraccounts::holdersOf(DM().DB_Corvex, Permissions::ManageUsers) == QList<int>{request.id}) {
            // Reached when an existing user's boxes drop ManageUsers and holdersOf returns exactly
            // that user's id. With two holders, ids 3 and 8, the list [3, 8] differs from [3] and
            // the save goes on.
            Msg::warning(useraccounts::LastAdministrator);
            return;
        }
        // An empty password tells writeAccount to leave the stored digest alone.
        useraccounts::saveAccount(DM().DB_Corvex, request.id, account,
                                  useraccounts::keepsPassword(request) ? QString() : request.password);
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        return;
    }
    Msg::information(QStringLiteral("Zapisano"));
    // The reread rebuilds the list with any new or renamed user and returns the page to the empty
    // "new user" item.
    readList();
}

void UsersTab::DelAppUserClick()
{
    // The new-user item, or no selection, has nothing to delete.
    if (AppUsersList->currentIndex() <= 0)
        return;
    const int id = selectedId();
    try {
        if (!mayAdminister())
            return;
        // The signed-in user cannot be removed; when nobody is logged in this check is skipped.
        if (!NobodyLoggedIn() && id == rt::values().CurrentUserId) {
            Msg::warning(useraccounts::CannotDeleteSelf);
            return;
        }
        // Deleting the only holder of ManageUsers is refused before the confirmation is even
        // asked.
        if (useraccounts::holdersOf(DM().DB_Corvex, Permissions::ManageUsers) == QList<int>{id}) {
            Msg::warning(useraccounts::LastAdministrator);
            return;
        }
        if (!ConfirmDelete())
            return;
        useraccounts::deleteAccount(DM().DB_Corvex, id);
    } catch (const db::DbError& e) {
        Msg::error(e.text());
        return;
    }
    // Reread only after a delete, so a refusal or a failure leaves the selection and fields as
    // they were.
    readList();
}
