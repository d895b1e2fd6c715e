#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

// The progress window of work done item by item off the window's thread
// (bulk e-mail, documents for many people): a list of the items with a result
// column, a progress bar, the item being worked on, and "Przerwij". The
// caller runs the work and reports into the window; the window never decides
// a result itself.
//
//   BatchProgress window(title, {u"Odbiorca"_s, u"Adres e-mail"_s}, rows, launcherOwner());
//   connect(&window, &BatchProgress::cancelRequested, &worker, &Worker::cancel);
//   ... worker reports: window.setWorking(i, text); window.setResult(i, outcome, text);
//   ... worker ends:    window.finish(summary);
//   window.exec();
//
// "Przerwij", Esc and the close box only ask for cancelling while the work
// runs (cancelRequested(), once; the button then says "Przerywanie…" and is
// disabled): the window stays until finish(). After finish() the summary is
// shown, "Zamknij" (and Esc, Enter, the close box) closes it.
class BatchProgress : public QDialog
{
    Q_OBJECT

public:
    enum Outcome { Done, Failed, Skipped, Cancelled };

    // `columns` are the captions of the item columns ("Wynik" is added after
    // them); `rows` one list of texts per item.
    BatchProgress(const QString& title, const QStringList& columns, const QList<QStringList>& rows,
                  QWidget* parent = nullptr);

    // Item `index` is being worked on; `text` says what happens ("Wysyłanie 2
    // z 5: Kowalski Jan").
    void setWorking(int index, const QString& text);
    // The result of item `index`, shown in its row (coloured by outcome) and
    // counted by the progress bar.
    void setResult(int index, Outcome outcome, const QString& text);
    // The work is over: `summary` replaces the progress text, the window may close.
    void finish(const QString& summary);

    bool isFinished() const { return m_finished; }
    bool cancelWasRequested() const { return m_cancelRequested; }
    // The result text of a row as shown.
    QString resultText(int index) const;

signals:
    void cancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void requestCancel();

    QTableWidget* Results;
    QProgressBar* Progress;
    QLabel* StatusLabel;
    QPushButton* CancelBtn;
    QPushButton* CloseBtn;
    int m_resultColumn = 0;
    int m_done = 0;
    bool m_finished = false;
    bool m_cancelRequested = false;
};
