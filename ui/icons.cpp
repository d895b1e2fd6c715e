/*
 * Gives the program its icons: its own icon from compiled-in resources, and command icons from
 * Breeze SVG files found in the system's shared data folders. A standard style role maps to a
 * Breeze theme name, the name to a file, the file to an icon; where a step finds nothing, the
 * style's own icon for the role is used. File lookups are cached for the whole run.
 */
#include "ui/icons.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

// The icon lives in the resources of a static library, which the linker
// keeps only when something refers to them.
static void initIconResources()
{
    // Kept at file scope, outside namespace icons, because Q_INIT_RESOURCE cannot be used inside a
    // namespace.
    Q_INIT_RESOURCE(icons);
}

namespace icons {

QIcon program()
{
    // Built once on the first call, after the resources are registered.
    static const QIcon icon = [] {
        initIconResources();
        return QIcon(QStringLiteral(":/icons/orvento.svg"));
    }();
    return icon;
}

QString standardName(QStyle::StandardPixmap role)
{
    switch (role) {
    case QStyle::SP_FileIcon:
        return QStringLiteral("document-new");
    case QStyle::SP_TrashIcon:
        return QStringLiteral("edit-delete");
    case QStyle::SP_FileDialogContentsView:
        return QStringLiteral("document-edit");
    case QStyle::SP_BrowserReload:
        return QStringLiteral("view-refresh");
    case QStyle::SP_DirOpenIcon:
        return QStringLiteral("document-open-folder");
    case QStyle::SP_DirLinkIcon:
        return QStringLiteral("go-jump");
    case QStyle::SP_DialogResetButton:
    // Reset and discard share one theme name, as do apply and OK below.
    case QStyle::SP_DialogDiscardButton:
        return QStringLiteral("edit-clear");
    case QStyle::SP_DialogApplyButton:
    case QStyle::SP_DialogOkButton:
        return QStringLiteral("dialog-ok-apply");
    case QStyle::SP_DialogCancelButton:
        return QStringLiteral("dialog-cancel");
    case QStyle::SP_DialogCloseButton:
        return QStringLiteral("window-close");
    case QStyle::SP_DialogSaveButton:
        return QStringLiteral("document-save");
    case QStyle::SP_DialogOpenButton:
        return QStringLiteral("document-open");
    case QStyle::SP_DialogHelpButton:
        return QStringLiteral("help-contents");
    case QStyle::SP_CommandLink:
        return QStringLiteral("mail-send");
    case QStyle::SP_ArrowDown:
        return QStringLiteral("go-down");
    case QStyle::SP_ArrowUp:
        return QStringLiteral("go-up");
    case QStyle::SP_MediaSkipBackward:
        return QStringLiteral("go-first");
    case QStyle::SP_MediaSeekBackward:
        return QStringLiteral("go-previous");
    case QStyle::SP_MediaSeekForward:
        return QStringLiteral("go-next");
    case QStyle::SP_MediaSkipForward:
        return QStringLiteral("go-last");
    case QStyle::SP_DriveHDIcon:
        return QStringLiteral("server-database");
    case QStyle::SP_ComputerIcon:
        return QStringLiteral("computer");
    default:
        return {};
    }
}

QString namedFile(const QString& name)
{
    // Remembers every name looked up, misses included as an empty path, so each name is searched
    // for at most once per run.
    static QHash<QString, QString> found;
    const auto known = found.constFind(name);
    if (known != found.constEnd())
        return *known;
    // The 22-pixel drawings are Breeze's tool-bar size; the others cover the
    // names the theme keeps elsewhere.
    static const char* const places[] = {"actions/22", "actions/32", "places/22",  "places/32",
                                         "devices/22", "status/22",  "actions/16", "places/16"};
    QString file;
    // The places are tried in order and the first match wins: "view-refresh" is looked for as
    // icons/breeze/actions/22/view-refresh.svg in each data folder before actions/32 is tried.
    for (const char* place : places) {
        file = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                      QStringLiteral("icons/breeze/%1/%2.svg").arg(QLatin1String(place), name));
        if (!file.isEmpty())
            break;
    }
    found.insert(name, file);
    return file;
}

QIcon named(const QString& name)
{
    const QString file = namedFile(name);
    return file.isEmpty() ? QIcon() : QIcon(file);
}

QIcon standard(QStyle::StandardPixmap role)
{
    const QIcon icon = named(standardName(role));
    // A null icon, from an uncovered role or a missing file, is replaced by the style's standard
    // icon; this needs a QApplication.
    return icon.isNull() ? QApplication::style()->standardIcon(role) : icon;
}

} // namespace icons
