#pragma once

#include "mail/mailsettings.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class DigitsEdit;
class SmtpClient;

// "  Konfiguracja e-mail dla wysyłek  ": the program-wide outgoing mail
// account (the MAIL_CONFIG row "Global"). The account is tested by sending a
// message through the page's own SMTP client, the conversation shown in the
// memo and, on request, appended to "mail.log" in the program folder. Only
// settings that passed a test can be saved, exactly as tested; saving stores
// the row with the password scrambled and hands the settings to the shared
// client.
class MailCfgPage2 : public QWidget
{
    Q_OBJECT

public:
    explicit MailCfgPage2(QWidget* parent = nullptr);
    ~MailCfgPage2() override;

    // Reads the stored row into the fields (errors are ignored).
    void readConfig();
    void TestSMTPClick();
    void AbortBtnClick();
    void SaveSMTPCfgClick();

    bool testRunning() const { return m_running; }
    bool testSucceeded() const { return m_succeeded; }
    SmtpClient* client() const { return m_client; }
    // The row the page would test and save now, and the settings of that row.
    MailConfigRow pageRow() const;
    OutgoingMailSettings pageSettings() const;
    int chosenPort() const;
    int chosenNeedSsl() const;
    QString logFileName() const;

    // Adds a line to the conversation memo (and to the log file).
    void addLine(const QString& line);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Once somebody is logged in, only a holder of the mail settings code
    // may see or change the account: otherwise the refusal box, the fields
    // emptied and the page disabled. Asked on every visit and action.
    bool mayConfigure();
    void secureToggled(bool on);
    void stepDone(int step, int error, const QString& text);
    void connectionClosed();
    void accountChanged();

    QLineEdit* EmailMail2;
    QLineEdit* SignatureMail2;
    QLineEdit* UserNameMail2;
    QLineEdit* PasswordMail2;
    QLineEdit* SmtpHostMail2;
    QCheckBox* SmtpNeedSSL;
    QRadioButton* Port465;
    QRadioButton* Port587;
    QRadioButton* Port_inny;
    DigitsEdit* SmtpPortMail2;
    QGroupBox* SSLVer;
    QButtonGroup* m_versions;
    QLineEdit* ToEdit;
    QPlainTextEdit* Stopka_Memo;
    QSpinBox* AttachmentLimitMb;
    QPushButton* TestSMTP;
    QPushButton* AbortBtn;
    QPushButton* SaveSMTPCfg;
    QCheckBox* MailLog;
    QPlainTextEdit* DisplayMemo;

    SmtpClient* m_client;
    MailConfigRow m_testedRow; // what the last test sent with
    OutgoingMailSettings m_tested;
    bool m_running = false;
    bool m_failed = false;
    bool m_succeeded = false;
    int m_stepsAfterConnect = 0;
};
