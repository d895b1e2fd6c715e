#include "ui/icons.h"

#include <QApplication>
#include <QTest>

// The roles the program's commands use all draw from the icon set: a name the
// installed Breeze theme lacks would fall back to the style's picture and
// break the set.
class TestIcons : public QObject
{
    Q_OBJECT

private slots:
    void everyRoleInUseHasABreezeIcon();
    void programIconDrawsAtEverySize();
};

void TestIcons::everyRoleInUseHasABreezeIcon()
{
    const QStyle::StandardPixmap roles[] = {
        QStyle::SP_FileIcon,          QStyle::SP_TrashIcon,           QStyle::SP_FileDialogContentsView,
        QStyle::SP_BrowserReload,     QStyle::SP_DirOpenIcon,         QStyle::SP_DirLinkIcon,
        QStyle::SP_DialogResetButton, QStyle::SP_DialogDiscardButton, QStyle::SP_DialogApplyButton,
        QStyle::SP_DialogOkButton,    QStyle::SP_DialogCancelButton,  QStyle::SP_DialogCloseButton,
        QStyle::SP_DialogSaveButton,  QStyle::SP_DialogOpenButton,    QStyle::SP_DialogHelpButton,
        QStyle::SP_CommandLink,       QStyle::SP_ArrowDown,           QStyle::SP_ArrowUp,
        QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward,   QStyle::SP_MediaSeekForward,
        QStyle::SP_MediaSkipForward,  QStyle::SP_DriveHDIcon,         QStyle::SP_ComputerIcon,
    };
    for (QStyle::StandardPixmap role : roles) {
        const QString name = icons::standardName(role);
        QVERIFY2(!name.isEmpty(), qPrintable(QString::number(role)));
        QVERIFY2(!icons::namedFile(name).isEmpty(), qPrintable(name));
        QVERIFY2(!icons::standard(role).pixmap(32, 32).isNull(), qPrintable(name));
    }
    QVERIFY(icons::named(QStringLiteral("no-such-icon")).isNull());
}

void TestIcons::programIconDrawsAtEverySize()
{
    for (int size : {16, 24, 32, 48, 64, 256}) {
        const QImage image = icons::program().pixmap(size, size).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // The tile fills the square: its middle is opaque, its corner not.
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2 + size / 4)), 255);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
}

QTEST_MAIN(TestIcons)
#include "test_icons.moc"
