#pragma once

#include "db/database.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class SchemaEngine;

namespace rt {
class Timer;
}

// "Baza danych": asks whether to go on, then runs the schema engine once on
// the first tick of Timer2, shows its log and step counter, and closes by
// itself ten seconds after a completed run.
class DB_create : public QDialog
{
    Q_OBJECT

public:
    // `params` are those of the main connection; `mainConnection` is closed
    // before the run (it may be null).
    DB_create(const db::ConnectionParams& params, db::Database* mainConnection, QWidget* parent = nullptr);
    ~DB_create() override;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void askToStart();
    void Timer2Timer();
    void Timer1Timer();

    db::ConnectionParams m_params;
    db::Database* m_mainConnection;
    SchemaEngine* m_engine;
    QPlainTextEdit* bazy;
    QLabel* Label2;
    QLabel* ChkLabel;
    QLabel* Label1;
    QPushButton* Close_Btn;
    QPushButton* Button1;
    QPushButton* Button2;
    rt::Timer* Timer1;
    rt::Timer* Timer2;
    int m_countdown = 0;
    bool m_asked = false;
};

// Creates the window for the main connection, runs it modally and destroys it.
void OpenSchemaWindow(QWidget* parent);
