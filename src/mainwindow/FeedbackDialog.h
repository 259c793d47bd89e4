#pragma once

// The feedback report window: a description, an optional reply address and
// up to three screenshots, posted over HTTPS to the maker's service.

#include "mainwindow/FeedbackReport.h"

#include <QDialog>
#include <QList>
#include <QSslCertificate>
#include <QUrl>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QLockFile;
class QNetworkAccessManager;
class QNetworkReply;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace studio {

class Clock;
class Prompts;

class FeedbackDialog : public QDialog
{
    Q_OBJECT
public:
    // The clock times the reply limit and stamps the spacing between reports.
    FeedbackDialog(const QUrl &endpoint, const QString &mode, const QString &controller, QWidget *parent,
                   Prompts *prompts, Clock *clock);
    ~FeedbackDialog() override;

    void chooseScreenshotFiles();
    void pasteScreenshot();
    void addScreenshot(const QByteArray &data, const QString &mime, const QImage &image);
    void removeSelectedScreenshot();
    void updateScreenshotControls();
    void sendReport();
    bool reserveSendSlot();

    const QList<FeedbackScreenshot> &screenshotList() const { return screenshots; }
    // Where the report was opened: the mode and controller it sends.
    const QString &contextMode() const { return mode; }
    const QString &contextController() const { return controller; }

    // Test hook: certificates trusted besides the system's.
    static void setExtraCaCertificatesForTests(const QList<QSslCertificate> &certificates);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The steps of the constructor.
    void buildReportFields(QVBoxLayout *content);
    void buildScreenshotControls(QVBoxLayout *content);
    void buildButtons(QVBoxLayout *layout);
    void handleReply(QNetworkReply *reply);
    void showStatus(const QString &text);
    void addScreenshotFile(const QString &path, bool *stop);

    QUrl endpoint;
    QString mode;
    QString controller;
    QList<FeedbackScreenshot> screenshots;
    std::unique_ptr<QLockFile> sendLock;
    QNetworkAccessManager *network = nullptr;
    Prompts *prompts = nullptr;
    Clock *clock = nullptr;
    QWidget *contentPanel = nullptr;
    QPlainTextEdit *description = nullptr;
    QLineEdit *replyEmail = nullptr;
    QLabel *status = nullptr;
    QListWidget *screenshotView = nullptr;
    QPushButton *attachButton = nullptr;
    QPushButton *pasteButton = nullptr;
    QPushButton *removeButton = nullptr;
    QPushButton *sendButton = nullptr;
};

// The endpoint the window's feedback entry uses: feedback/host, else the
// host built into this program (empty in development builds).
QUrl feedbackEndpointSetting();

} // namespace studio
