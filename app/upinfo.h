#pragma once

#include <QDialog>
#include <QStringList>
#include <QUrl>

// "Co nowego...": the news of the last update, line by line, with a link to
// the maker's news page.
class UpInfo : public QDialog
{
    Q_OBJECT

public:
    UpInfo(const QStringList& lines, const QUrl& newsPage, QWidget* parent = nullptr);
};
