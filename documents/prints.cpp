/*
 * Implements the template list dialog: a ListWindow over the PATTERN rows with a positive
 * ID_PATTERN, with commands that open the template editor, delete a template, import and export
 * CSV files, pick a template, open the help page and close. ShowPrints uses the dialog for
 * maintenance, and SelectTemplate uses it for choosing after switching picking on. The list's
 * picked signal accepts the dialog, and pickedId then reads the list's pick result. The web-site
 * setting, with trailing slashes removed, feeds both the help command and the link label at the
 * bottom.
 */
#include "documents/prints.h"

#include "core/updatesite.h"
#include "db/datamodule.h"
#include "db/localsettings.h"
#include "db/query.h"
#include "documents/edit_prints.h"
#include "documents/templatefile.h"
#include "services/launchers.h"
#include "services/listwindow.h"
#include "ui/desktop.h"
#include "ui/messages.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Reads the saved web site, or the default, and drops every trailing slash, so appending
// HelpPagePath (which starts with a slash) never gives a double slash.
QString webSite()
{
    QString site = LocalSettings::readString(QStringLiteral("WebSite"), UpdateSite::DefaultWebSite);
    while (site.endsWith(u'/'))
        site.chop(1);
    return site;
}

} // namespace

Prints::Prints(QWidget* parent) : QDialog(parent), m_list(new ListWindow(this))
{
    setObjectName(QStringLiteral("Prints"));
    setWindowTitle(QStringLiteral("Wzorce wydruków umów, gwarancji i innych"));

    m_list->setObjectName(QStringLiteral("PatternsList"));
    m_list->setKeyField(QStringLiteral("ID_PATTERN"));
    m_list->setColumns({
        {QStringLiteral("DOC_TYPE"), QStringLiteral("Rodzaj dokumentu"), 220},
        {QStringLiteral("DESCRIPTION"), QStringLiteral("Opis dokumentu"), 380},
        {QStringLiteral("DATE_C"), QStringLiteral("Data utworzenia"), 110, ColumnSpec::Format::Date, true,
         Qt::AlignHCenter},
        {QStringLiteral("DATE_E"), QStringLiteral("Data ost. edycji"), 110, ColumnSpec::Format::Date, true,
         Qt::AlignHCenter},
        {QStringLiteral("OPERATOR"), QStringLiteral("Ostatnio edytował"), 160},
    });
    // Only rows with ID_PATTERN above zero are listed.
    ListQuery query(QStringLiteral("Select * From PATTERN"));
    query.line(QStringLiteral("Where ID_PATTERN>0"));
    m_list->setBaseQuery(query);

    // A new template opens the editor with id 0; editing passes the current row's id; both go
    // through the list's editor helpers.
    m_list->setCommands({
        {.name = QStringLiteral("AddBtn"),
         .hint = QStringLiteral("Dodaj nowy wzorzec"),
         .icon = QStyle::SP_FileIcon,
         .run = [this] { m_list->runEditor([] { return EditTemplate(true, 0); }); }},
        {.name = QStringLiteral("EditBtn"),
         .hint = QStringLiteral("Edytuj wzorzec"),
         .icon = QStyle::SP_FileDialogContentsView,
         .run = [this] { m_list->editCurrent([](int id) { return EditTemplate(false, id); }); },
         .activates = true},
        {.name = QStringLiteral("DelBtn"),
         .hint = QStringLiteral("Usuń wzorzec"),
         .icon = QStyle::SP_TrashIcon,
         .run = [this] { removeTemplate(); }},
        {.name = QStringLiteral("ImportBtn"),
         .hint = QStringLiteral("Importuj wzorzec z pliku CSV"),
         .icon = QStyle::SP_DialogOpenButton,
         .run =
             [this] {
                 // The list is reloaded only when the import reports success.
                 if (TemplateFile::ImportTemplate(this))
                     m_list->reload();
             }},
        {.name = QStringLiteral("ExportBtn"),
         .hint = QStringLiteral("Eksportuj wzorzec do pliku CSV"),
         .icon = QStyle::SP_DialogSaveButton,
         .needsRow = true,
         .run = [this] { TemplateFile::ExportTemplate(this, m_list->currentId()); }},
        ListCommand::pick(QStringLiteral("GetBtn"), {}, QStringLiteral("Wybierz wzorzec do umowy"),
                          QStyle::SP_DialogApplyButton),
        {.name = QStringLiteral("HelpBtn"),
         .hint = QStringLiteral("Pomoc"),
         .icon = QStyle::SP_DialogHelpButton,
         .run = [] { Desktop::openUrl(QUrl(webSite() + HelpPagePath)); }},
        {.name = QStringLiteral("CloseBtn"),
         .hint = QStringLiteral("Zamknij"),
         .icon = QStyle::SP_DialogCloseButton,
         .run = [this] { reject(); }},
    });
    // The picked signal accepts the dialog, so exec returns with an accepted result and the caller
    // can read pickedId.
    connect(m_list, &ListWindow::picked, this, [this] { accept(); });

    auto* link = new QLabel(this);
    link->setObjectName(QStringLiteral("WebLink"));
    const QString site = webSite();
    link->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(site, QString(site).remove(QStringLiteral("https://"))));
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(link, &QLabel::linkActivated, this, [](const QString& url) { Desktop::openUrl(QUrl(url)); });
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(link);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(placement(screen->size()));
}

Prints::~Prints() = default;

// Margins shrink on small screens: 100 instead of 150 on each side when the width is at most 1200
// or the height at most 1000. For example, 1920×1080 gives (150, 150, 1620, 780), and 1280×1000
// gives (150, 100, 980, 800).
QRect Prints::placement(const QSize& screen)
{
    const bool lowScreen = screen.height() <= 1000;
    const bool narrowScreen = screen.width() <= 1200;
    return {narrowScreen ? 100 : 150, lowScreen ? 100 : 150, screen.width() - (narrowScreen ? 200 : 300),
            screen.height() - (lowScreen ? 200 : 300)};
}

void Prints::setPicking(bool on)
{
    m_list->setPicking(on);
}

std::optional<int> Prints::pickedId() const
{
    return m_list->pickResult();
}

void Prints::removeTemplate()
{
    // Does nothing on an empty list or when no row is current; the confirmation question has No
    // preselected.
    if (m_list->isEmpty() || m_list->currentRow() < 0)
        return;
    if (!Msg::question(QStringLiteral("Czy na pewno chcesz usunąć wzorzec?"), Msg::Preselect::No))
        return;
    const int id = m_list->currentId();
    // The table's delete trigger takes the template's lines with it.
    ListWindow::guarded([id] {
        db::Query q(&DM().DB_Corvex);
        q.setSql(QStringLiteral("Delete From PATTERN"));
        q.addLine(QStringLiteral("Where ID_PATTERN=") + QString::number(id));
        q.exec();
    });
    // The list is reloaded while keeping its position.
    m_list->reloadKeepingPosition();
}

void ShowPrints()
{
    Prints window(launcherOwner());
    window.exec();
}

std::optional<int> SelectTemplate()
{
    // The factory turns picking on before the window is shown, and the reader casts back to Prints
    // to get pickedId.
    return RunPicker(
        [](QWidget* parent) {
            auto* window = new Prints(parent);
            window->setPicking(true);
            return window;
        },
        [](QWidget& window) { return static_cast<Prints&>(window).pickedId(); });
}
