/*
 * Runs a schema update in a fixed-layout dialog. Once the window is shown it asks for
 * confirmation; Timer2's first tick then narrows the window and runs SchemaEngine, whose signals
 * fill the memo, set the step text in ChkLabel and open message boxes. A completed step starts a
 * one-second countdown in Label1 that ends in close(), while a refused question closes the window
 * on Timer1's first tick. The engine's incomplete-upgrade flag is set before each run, and done()
 * reports failure if it is still set as the window closes.
 */
#include "admin/db_create.h"

#include "core/timer.h"
#include "db/datamodule.h"
#include "db/schema/schemaengine.h"
#include "ui/messages.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Shown by done() while the incomplete-upgrade flag is still set; it tells the user the update did
// not succeed and points to the database check in the program settings.
const QString FailureNotice = QStringLiteral(
    "Aktualizacja bazy danych nie przebiegłą pomyślnie! Aby zapewnić poprawną pracę wejdź w Ustawienia programu / "
    "ustawienia bazy danych i kliknij \"Wstępne / Dokładne spr. bazy.\".");

// The window is laid out in fixed places: the run narrows it to the memo
// (hiding "Ponów" and "Zrezygnuj" on its right) and the blocked state widens
// it to 400 pixels again.
constexpr int MemoLeft = 8;
constexpr int MemoWidth = 257;
constexpr int WideWidth = 400;

} // namespace

DB_create::DB_create(const db::ConnectionParams& params, db::Database* mainConnection, QWidget* parent)
    : QDialog(parent), m_params(params), m_mainConnection(mainConnection), m_engine(new SchemaEngine(this)),
      bazy(new QPlainTextEdit(this)), Label2(new QLabel(QStringLiteral("Checking DataBase"), this)),
      ChkLabel(new QLabel(QStringLiteral("0"), this)), Label1(new QLabel(this)),
      Close_Btn(new QPushButton(QStringLiteral("Zamknij"), this)),
      Button1(new QPushButton(QStringLiteral("Ponów"), this)),
      Button2(new QPushButton(QStringLiteral("Zrezygnuj"), this)), Timer1(new rt::Timer(this)),
      Timer2(new rt::Timer(this))
{
    setObjectName(QStringLiteral("DB_create"));
    setWindowTitle(QStringLiteral("Baza danych"));
    bazy->setObjectName(QStringLiteral("bazy"));
    Label2->setObjectName(QStringLiteral("Label2"));
    ChkLabel->setObjectName(QStringLiteral("ChkLabel"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Close_Btn->setObjectName(QStringLiteral("Close_Btn"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer2->setObjectName(QStringLiteral("Timer2"));

    bazy->setReadOnly(true);
    bazy->setPlainText(QStringLiteral("Nastąpi aktualizacja bazy danych:"));
    bazy->installEventFilter(this);
    bazy->setGeometry(MemoLeft, 8, MemoWidth, 233);
    // The caption's width follows the font so that it is never cut.
    const int captionWidth = Label2->sizeHint().width();
    Label2->setGeometry(MemoLeft, 248, captionWidth, 16);
    // ChkLabel starts 5 pixels after the caption on the same row, so a wider caption pushes it to
    // the right.
    ChkLabel->setGeometry(MemoLeft + captionWidth + 5, 248, 60, 16);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setStyleSheet(QStringLiteral("color: red;"));
    Label1->setGeometry(MemoLeft, 268, 60, 20);
    // Close_Btn ends flush with the memo's right edge (8 + 257 − 90 = 175), so it stays visible in
    // the narrowed window, whereas Ponów and Zrezygnuj start at x = 280, beyond it.
    Close_Btn->setGeometry(MemoLeft + MemoWidth - 90, 266, 90, 25);
    Close_Btn->hide();
    Button1->setGeometry(MemoLeft + MemoWidth + 15, 8, 110, 25);
    Button2->setGeometry(MemoLeft + MemoWidth + 15, 40, 110, 25);
    // The height is Label1's bottom edge (268 + 20 − 1 = 287) plus 1 plus a 10-pixel margin,
    // giving 298.
    resize(WideWidth, Label1->geometry().bottom() + 1 + 10);

    Timer2->setInterval(500);
    Timer1->setInterval(1000);
    connect(Timer2, &rt::Timer::timeout, this, &DB_create::Timer2Timer);
    connect(Timer1, &rt::Timer::timeout, this, &DB_create::Timer1Timer);
    connect(Close_Btn, &QPushButton::clicked, this, &QDialog::close);
    connect(Button2, &QPushButton::clicked, this, &QDialog::close);
    // Ponów restarts Timer2, so Timer2Timer runs the engine again after 500 ms; the button can
    // only be reached once a blocked run widens the window.
    connect(Button1, &QPushButton::clicked, Timer2, &rt::Timer::start);

    // The run blocks this thread; each line and count is painted at once.
    connect(m_engine, &SchemaEngine::memoLine, this, [this](const QString& line) {
        bazy->appendPlainText(line);
        bazy->repaint();
    });
    connect(m_engine, &SchemaEngine::memoCleared, bazy, &QPlainTextEdit::clear);
    connect(m_engine, &SchemaEngine::stepChanged, this, [this](const QString& text) {
        ChkLabel->setText(text);
        ChkLabel->repaint();
    });
    connect(m_engine, &SchemaEngine::message, this, [](const QString& text) { Msg::plain(text); });
    connect(m_engine, &SchemaEngine::blocked, this, [this] { resize(WideWidth, height()); });
    connect(m_engine, &SchemaEngine::completedStep, this, [this] {
        // Timer1 then shows 10, 9, … 0 in Label1 on successive seconds and closes the window on
        // the tick after 0.
        m_countdown = 10;
        Timer1->start();
        Close_Btn->show();
    });
    connect(m_engine, &SchemaEngine::failed, this, [](const QString& text) { Msg::error(text); });
}

DB_create::~DB_create() = default;

void DB_create::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_asked keeps the question from coming back when the dialog is shown again.
    if (!m_asked) {
        m_asked = true;
        // Asked once the window is on screen, behind the question.
        QTimer::singleShot(0, this, &DB_create::askToStart);
    }
}

void DB_create::askToStart()
{
    if (Msg::warningOkCancel(QStringLiteral("Nastąpi utworzenie lub aktualizacja bazy danych. Przed jej rozpoczęciem "
                                            "DOPILNUJ aby inni użytkownicy ZAKOŃCZYLI PRACĘ PROGRAMU!"))) {
        Timer2->start();
        SchemaEngine::setUpgradeIncomplete(true);
    } else {
        // −1 makes Timer1's first tick close the window without any countdown.
        m_countdown = -1;
        Timer1->start();
    }
}

void DB_create::Timer2Timer()
{
    // Stopped first, so each start of Timer2 gives exactly one run.
    Timer2->stop();
    // 272 pixels wide (8 + 257 + 7): the memo and Close_Btn stay in view and the side buttons are
    // cut off.
    resize(MemoLeft + MemoWidth + 7, Label1->geometry().bottom() + 1 + 10);
    SchemaEngine::setUpgradeIncomplete(true);
    m_engine->run(m_params, m_mainConnection);
}

void DB_create::Timer1Timer()
{
    if (m_countdown < 0) {
        close();
        return;
    }
    Label1->setText(QString::number(m_countdown));
    --m_countdown;
}

bool DB_create::eventFilter(QObject* watched, QEvent* event)
{
    // F9 in the memo stops Timer1, freezing the countdown so the window stays open until it is
    // closed by hand; the key press is consumed.
    if (watched == bazy && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F9) {
        Timer1->stop();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void DB_create::done(int result)
{
    // Both timers are stopped so that no tick reaches a dialog that is closing.
    Timer1->stop();
    Timer2->stop();
    // Whatever ends the dialog (Close_Btn, Zrezygnuj, the countdown or the window's own close),
    // the notice appears while the flag is still set.
    if (SchemaEngine::upgradeIncomplete())
        Msg::error(FailureNotice);
    QDialog::done(result);
}

void OpenSchemaWindow(QWidget* parent)
{
    DataModule& dm = DM();
    db::ConnectionParams params = dm.DB_Corvex.params();
    // A shared connection without a database name is replaced by parameters built from the
    // in-memory settings, keeping only the current route.
    if (params.database.isEmpty()) {
        const auto route = params.route;
        params = DataModule::connectionParams(dm.settings);
        params.route = route;
    }
    DB_create window(params, &dm.DB_Corvex, parent);
    window.exec();
}
