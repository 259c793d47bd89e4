/*
 * Collects a description, an optional reply address and screenshots, and posts them as one JSON
 * report. Pictures from files and from the clipboard meet in addScreenshot, which holds them to
 * the limits and keeps the stored data and the visible list in the same order. sendReport checks
 * the input, prepares the request, takes the send slot and only then locks the form; handleReply
 * gives the slot back and either closes the dialog or unlocks the form. The slot is a lock file
 * together with a next-send time in QSettings, so it also holds between running copies of the
 * program.
 */
#include "mainwindow/FeedbackDialog.h"

#include "core/Clock.h"
#include "core/Localization.h"
#include "core/PasteGuard.h"
#include "core/Prompts.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QMetaEnum>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#ifndef KV_FEEDBACK_HOST
#define KV_FEEDBACK_HOST ""
#endif

namespace studio {

namespace {

// Shared by all dialogs of the process. When it is not empty, sendReport adds these certificates
// to the default TLS configuration.
QList<QSslCertificate> g_extraCa;

// Widened to qint64 before multiplying, because a size taken from an image header may overflow
// int: 70000 x 70000 is 4,900,000,000. A 0 x 0 size passes, so callers also test for an invalid
// size or a null image.
bool pixelsAllowed(const QSize &size)
{
    return size.width() >= 0 && size.height() >= 0 && qint64(size.width()) * size.height() <= feedback::kMaxPixels;
}

} // namespace

// The stored setting wins; the host built in serves only when the key is absent.
QUrl feedbackEndpointSetting()
{
    const QString host =
        QSettings().value(QStringLiteral("feedback/host"), QStringLiteral(KV_FEEDBACK_HOST)).toString();
    return feedbackEndpoint(host);
}

void FeedbackDialog::setExtraCaCertificatesForTests(const QList<QSslCertificate> &certificates)
{
    g_extraCa = certificates;
}

// prompts and clock are kept as given and called without a null check, so they must stay valid as
// long as the dialog can pick files or send.
FeedbackDialog::FeedbackDialog(const QUrl &endpoint, const QString &mode, const QString &controller, QWidget *parent,
                               Prompts *prompts, Clock *clock)
    : QDialog(parent)
    , endpoint(endpoint)
    , mode(mode)
    , controller(controller)
    , prompts(prompts)
    , clock(clock)
{
    // A child of the dialog, so destroying the dialog also ends a request still under way.
    network = new QNetworkAccessManager(this);
    setWindowTitle(Localization::tr("Сообщить об ошибке или предложить улучшение"));
    setObjectName(QStringLiteral("feedbackDialog"));
    resize(620, 536);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);

    auto *layout = new QVBoxLayout(this);
    // The editable fields and screenshot buttons sit in this one panel, so disabling it freezes
    // them together during a send, while Close and Minimize stay usable.
    contentPanel = new QWidget(this);
    auto *content = new QVBoxLayout(contentPanel);
    content->setContentsMargins(0, 0, 0, 0);
    buildReportFields(content);
    buildScreenshotControls(content);
    layout->addWidget(contentPanel, 1);

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("feedbackStatus"));
    status->setWordWrap(true);
    // With automatic detection QLabel could render an error text that contains tags as rich text.
    status->setTextFormat(Qt::PlainText);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(status);
    buildButtons(layout);

    connect(attachButton, &QPushButton::clicked, this, &FeedbackDialog::chooseScreenshotFiles);
    connect(pasteButton, &QPushButton::clicked, this, &FeedbackDialog::pasteScreenshot);
    connect(removeButton, &QPushButton::clicked, this, &FeedbackDialog::removeSelectedScreenshot);
    connect(screenshotView, &QListWidget::currentRowChanged, this, &FeedbackDialog::updateScreenshotControls);

    // Called by hand once, since no row has changed yet; it hides the empty list and the Remove
    // button.
    updateScreenshotControls();
    description->setFocus();
}

// The description and the reply address, each under its label.
void FeedbackDialog::buildReportFields(QVBoxLayout *content)
{
    description = new GuardedPlainTextEdit(contentPanel);
    description->setObjectName(QStringLiteral("feedbackDescription"));
    description->setMinimumHeight(120);
    // The filter sees the paste key before the editor does, so a copied picture becomes a
    // screenshot.
    description->installEventFilter(this);
    auto *descriptionLabel = new QLabel(Localization::tr("Опишите ошибку или предложите улучшение"), contentPanel);
    descriptionLabel->setBuddy(description);
    content->addWidget(descriptionLabel);
    content->addWidget(description, 1);

    replyEmail = new QLineEdit(contentPanel);
    replyEmail->setObjectName(QStringLiteral("feedbackReplyEmail"));
    replyEmail->setPlaceholderText(QStringLiteral("name@example.com"));
    replyEmail->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText);
    replyEmail->setClearButtonEnabled(true);
    auto *emailLabel = new QLabel(Localization::tr("Электронная почта для ответа (необязательно)"), contentPanel);
    emailLabel->setBuddy(replyEmail);
    content->addWidget(emailLabel);
    content->addWidget(replyEmail);
}

// The screenshots' list, its buttons and the limits line.
void FeedbackDialog::buildScreenshotControls(QVBoxLayout *content)
{
    screenshotView = new QListWidget(contentPanel);
    screenshotView->setObjectName(QStringLiteral("feedbackScreenshots"));
    screenshotView->setIconSize(QSize(108, 70));
    screenshotView->setMaximumHeight(160);
    screenshotView->installEventFilter(this);
    content->addWidget(screenshotView);

    auto *row = new QHBoxLayout;
    attachButton = new QPushButton(Localization::tr("Прикрепить скриншоты…"), contentPanel);
    attachButton->setObjectName(QStringLiteral("feedbackAttach"));
    pasteButton = new QPushButton(Localization::tr("Вставить из буфера"), contentPanel);
    pasteButton->setObjectName(QStringLiteral("feedbackPaste"));
    removeButton = new QPushButton(Localization::tr("Убрать"), contentPanel);
    removeButton->setObjectName(QStringLiteral("feedbackRemove"));
    for (QPushButton *button : {attachButton, pasteButton, removeButton}) {
        button->installEventFilter(this);
        // Push buttons in a dialog are auto-default, so Enter in the address field could otherwise
        // press one of these.
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    row->addStretch(1);
    content->addLayout(row);
    content->addWidget(new QLabel(Localization::tr("PNG или JPEG · до 3 файлов · всего до 10 МБ"), contentPanel));
}

// Close, minimize and send.
void FeedbackDialog::buildButtons(QVBoxLayout *layout)
{
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(QDialogButtonBox::Cancel);
    close->setText(Localization::tr("Закрыть"));
    QPushButton *minimize = buttons->addButton(Localization::tr("Свернуть"), QDialogButtonBox::ActionRole);
    minimize->setObjectName(QStringLiteral("minimizeFeedback"));
    minimize->setToolTip(
        Localization::tr("Вернуться к работе и сделать скриншоты. Черновик можно открыть через меню «Справка»."));
    // ActionRole neither accepts nor rejects the dialog; what the button does comes from its
    // clicked connection alone.
    sendButton = buttons->addButton(Localization::tr("Отправить"), QDialogButtonBox::ActionRole);
    sendButton->setObjectName(QStringLiteral("sendFeedback"));
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Only hides the window: the text, the screenshots and a running request stay.
    connect(minimize, &QPushButton::clicked, this, &QWidget::hide);
    connect(sendButton, &QPushButton::clicked, this, &FeedbackDialog::sendReport);
}

FeedbackDialog::~FeedbackDialog() = default;

void FeedbackDialog::showStatus(const QString &text)
{
    status->setText(text);
}

// Must follow each change to the screenshots. It also renumbers the items: when the second of
// three is removed, the former third becomes number 2.
void FeedbackDialog::updateScreenshotControls()
{
    const bool any = !screenshots.isEmpty();
    screenshotView->setVisible(any);
    removeButton->setVisible(any);
    attachButton->setEnabled(screenshots.size() < feedback::kMaxScreenshots);
    pasteButton->setEnabled(screenshots.size() < feedback::kMaxScreenshots);
    removeButton->setEnabled(screenshotView->currentRow() >= 0);
    for (int i = 0; i < screenshotView->count(); ++i)
        screenshotView->item(i)->setText(Localization::tr("Скриншот %1").arg(i + 1));
}

// Files are taken in the order given. An unreadable or unsuitable one is skipped and the loop goes
// on; only a full list ends it, through stop.
void FeedbackDialog::chooseScreenshotFiles()
{
    Prompts::Request request;
    request.kind = Prompts::Kind::OpenFiles;
    request.title = Localization::tr("Прикрепить скриншоты");
    request.filter = Localization::tr("Изображения (*.png *.jpg *.jpeg)");
    const QStringList files = prompts->openFileNames(this, request);
    bool stop = false;
    for (const QString &path : files) {
        addScreenshotFile(path, &stop);
        if (stop)
            break;
    }
}

// Goes from cheap checks to costly ones: count, file size, format and dimensions, then the full
// decode. The file's own bytes are stored, and the decoded image serves only for the thumbnail.
void FeedbackDialog::addScreenshotFile(const QString &path, bool *stop)
{
    if (screenshots.size() >= feedback::kMaxScreenshots) {
        showStatus(Localization::tr("К одной заявке можно приложить до трёх скриншотов."));
        *stop = true;
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > feedback::kMaxScreenshotBytes) {
        showStatus(Localization::tr("Не удалось прочитать скриншот. Размер файла должен быть не больше 10 МБ."));
        return;
    }
    QImageReader reader(&file);
    // The content decides, not the file name: a PNG named .jpg is accepted and gets the PNG type.
    reader.setDecideFormatFromContent(true);
    // In megabytes, a ceiling for one decode. 24 megapixels at 4 bytes each take 96 million bytes,
    // which fits.
    reader.setAllocationLimit(128);
    const QByteArray format = reader.format();
    // Taken without decoding the pixels, so an oversized picture is refused before memory is spent
    // on it. An unknown size is invalid and refused as well.
    const QSize size = reader.size();
    const bool png = format == "png";
    if ((!png && format != "jpeg") || !size.isValid() || !pixelsAllowed(size)) {
        showStatus(Localization::tr("Выбери читаемый PNG или JPEG размером до 24 мегапикселей."));
        return;
    }
    const QImage image = reader.read();
    // Decoding has moved the file position; without the rewind the stored data would lack its
    // beginning.
    if (image.isNull() || !file.seek(0)) {
        showStatus(Localization::tr("Не удалось открыть изображение."));
        return;
    }
    // Asks for one byte over the limit, so a file that has grown since the size check is refused
    // by addScreenshot instead of being stored cut off.
    addScreenshot(file.read(feedback::kMaxScreenshotBytes + 1),
                  png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg"), image);
}

void FeedbackDialog::pasteScreenshot()
{
    // The panel is disabled while a report is sent, and that report's body is already built, so a
    // picture added now would not be in it.
    if (!contentPanel->isEnabled())
        return;
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull() || !pixelsAllowed(image.size())) {
        showStatus(Localization::tr("Скопируй скриншот размером до 24 мегапикселей, затем вставь его сюда."));
        return;
    }
    // The clipboard gives pixels, not a file, so they are encoded as PNG first; the encoded size
    // is what counts towards the limit.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        showStatus(Localization::tr("Не удалось подготовить скриншот."));
        return;
    }
    addScreenshot(data, QStringLiteral("image/png"), image);
}

void FeedbackDialog::addScreenshot(const QByteArray &data, const QString &mime, const QImage &image)
{
    // Checked here too, because a pasted picture does not pass through addScreenshotFile.
    if (screenshots.size() >= feedback::kMaxScreenshots) {
        showStatus(Localization::tr("К одной заявке можно приложить до трёх скриншотов."));
        return;
    }
    // The limit is on the sum: with 4 MB and 5 MB attached, a further 2 MB makes 11 MB and is
    // refused, though each picture alone would fit.
    qint64 total = data.size();
    for (const FeedbackScreenshot &shot : std::as_const(screenshots))
        total += shot.data.size();
    if (data.isEmpty() || total > feedback::kMaxScreenshotBytes) {
        showStatus(Localization::tr("Общий размер скриншотов должен быть не больше 10 МБ."));
        return;
    }
    // Stored before the list item is made, because selecting the item can run
    // updateScreenshotControls through currentRowChanged, and that counts the stored screenshots.
    screenshots.append({data, mime});
    auto *item = new QListWidgetItem(
        QIcon(QPixmap::fromImage(image.scaled(QSize(108, 70), Qt::KeepAspectRatio, Qt::SmoothTransformation))),
        QString());
    screenshotView->addItem(item);
    screenshotView->setCurrentItem(item);
    showStatus(QString());
    updateScreenshotControls();
}

void FeedbackDialog::removeSelectedScreenshot()
{
    const int row = screenshotView->currentRow();
    if (row < 0)
        return;
    // One row number serves both lists, as they grow and shrink together. The data goes first
    // because takeItem can change the current row and so run updateScreenshotControls. takeItem
    // also hands over ownership, hence the delete.
    screenshots.removeAt(row);
    delete screenshotView->takeItem(row);
    showStatus(QString());
    updateScreenshotControls();
}

bool FeedbackDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Qt offers a key as ShortcutOverride first. Accepting it there keeps a paste shortcut
    // elsewhere from taking the key; the picture is added only on the KeyPress that follows, so
    // once.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        // An image wins even when the clipboard also holds text. Without one the event goes on and
        // the field pastes as usual.
        if (key->matches(QKeySequence::Paste) && data && data->hasImage()) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                pasteScreenshot();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FeedbackDialog::sendReport()
{
    // The disabled button marks a report under way, so a second call posts nothing.
    if (!sendButton->isEnabled())
        return;
    QString actual;
    bool focusEmail = false;
    // An empty result means the input passed. Otherwise focusEmail tells which of the two fields
    // gets the focus.
    const QString problem = checkFeedbackInput(description->toPlainText(), replyEmail->text(), &actual, &focusEmail);
    if (!problem.isEmpty()) {
        showStatus(problem);
        (focusEmail ? static_cast<QWidget *>(replyEmail) : description)->setFocus();
        return;
    }
    const QString endpointProblem = feedbackEndpointProblem(endpoint);
    if (!endpointProblem.isEmpty()) {
        showStatus(endpointProblem);
        return;
    }
    if (!QSslSocket::supportsSsl()) {
        showStatus(Localization::tr("Не удалось загрузить модуль защищённого соединения.\n%1").arg(tlsSummary()));
        return;
    }
    const QByteArray body = feedbackBody(QCoreApplication::applicationVersion(), mode, controller, actual, screenshots);
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
    request.setRawHeader("Accept", "application/json");
    // Qt then follows no redirect, so the report is not passed on to another address; a redirect
    // status reaches handleReply like any other answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Certificates name hosts in ASCII form, so an international label is converted, as "bücher"
    // to "xn--bcher-kva". A host that cannot be converted gives an empty string, and Qt's own peer
    // name then stands.
    const QString ascii = QString::fromLatin1(QUrl::toAce(endpoint.host()));
    if (!ascii.isEmpty())
        request.setPeerVerifyName(ascii);
    if (!g_extraCa.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(g_extraCa);
        request.setSslConfiguration(tls);
    }
    // Comes after the other checks because it stores the next-send time; a report refused earlier
    // must not use up the wait.
    if (!reserveSendSlot())
        return;
    sendButton->setEnabled(false);
    contentPanel->setEnabled(false);
    showStatus(Localization::tr("Отправляю сообщение…"));

    QNetworkReply *reply = network->post(request, body);
    // Errors are only noted for the message in handleReply. ignoreSslErrors is not called, so the
    // connection still fails. Repeated lines are dropped, as several certificates of a chain can
    // give the same error.
    connect(reply, &QNetworkReply::sslErrors, reply, [reply](const QList<QSslError> &errors) {
        QStringList lines;
        for (const QSslError &error : errors) {
            const QString line = QStringLiteral("%1 (%2)").arg(error.errorString()).arg(int(error.error()));
            if (!lines.contains(line))
                lines << line;
        }
        reply->setProperty("feedbackTlsErrors", lines);
    });
    clock->singleShot(feedback::kReplyTimeoutMs, reply, [reply] {
        if (reply->isRunning()) {
            // Set before abort, which can run handleReply before it returns; the property is what
            // tells a timeout from other cancelled requests.
            reply->setProperty("feedbackTimedOut", true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        handleReply(reply);
        // This runs inside the reply's own signal, so its deletion has to wait for the event loop.
        reply->deleteLater();
    });
}

// On success the lock is held in sendLock and the next-send time is stored. On failure the reason
// is on the status line, and a lock already taken is released when the local pointer goes out of
// scope.
bool FeedbackDialog::reserveSendSlot()
{
    const QString generic = Localization::tr("Не удалось проверить время последней отправки. Попробуйте ещё раз.");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        showStatus(generic);
        return false;
    }
    auto lock = std::make_unique<QLockFile>(folder + QStringLiteral("/feedback-send.lock"));
    // Zero means that age alone never makes the lock stale, so a slow send keeps it.
    lock->setStaleLockTime(0);
    // Does not wait, as waiting would freeze the window. LockFailedError means another holder;
    // other errors, such as a folder without write permission, get the general text.
    if (!lock->tryLock(0)) {
        showStatus(lock->error() == QLockFile::LockFailedError
                       ? Localization::tr("Другое сообщение уже отправляется. Дождитесь ответа сайта.")
                       : generic);
        return false;
    }
    QSettings settings;
    // Picks up a time stored by another running copy. Being inside the lock, two copies cannot
    // both read the old time and both send.
    settings.sync();
    const qint64 next = settings.value(QStringLiteral("feedback/nextSendUtcMs"), 0).toLongLong();
    const qint64 now = clock->utcMs();
    const QString wait = feedbackWaitText(next, now);
    if (!wait.isEmpty()) {
        showStatus(wait);
        return false;
    }
    // Written before the post, so the wait holds even if the program ends before the answer comes.
    settings.setValue(QStringLiteral("feedback/nextSendUtcMs"), now + feedback::kSendSpacingMs);
    settings.sync();
    // A time that could not be stored would not hold back the next send, so this one is refused.
    if (settings.status() != QSettings::NoError) {
        showStatus(generic);
        return false;
    }
    // From here the lock outlives this call; handleReply releases it.
    sendLock = std::move(lock);
    return true;
}

void FeedbackDialog::handleReply(QNetworkReply *reply)
{
    FeedbackReply result;
    // Without an HTTP answer the attribute is missing and the status becomes 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.networkError = int(reply->error());
    result.networkErrorName =
        QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error()));
    result.networkErrorText = reply->errorString();
    // An aborted reply is closed and no longer readable, so the body then stays empty. The read
    // limit bounds how much of a long answer is taken.
    if (reply->isReadable())
        result.body = reply->read(feedback::kReplyReadLimit);
    result.tlsErrors = reply->property("feedbackTlsErrors").toStringList();
    result.timedOut = reply->property("feedbackTimedOut").toBool();
    result.https = endpoint.scheme() == QLatin1String("https");

    const bool success = feedbackSucceeded(result);
    QSettings settings;
    if (success) {
        // Counts the wait again from the answer: if it came 20 seconds after the post, the next
        // send moves 20 seconds later.
        settings.setValue(QStringLiteral("feedback/nextSendUtcMs"), clock->utcMs() + feedback::kSendSpacingMs);
        settings.sync();
    }
    // For some failures the wait set before the post is dropped, so the user can try again at
    // once; for others it stays.
    if (shouldClearSendDelay(result.status, result.networkError, feedbackErrorCode(result))) {
        settings.remove(QStringLiteral("feedback/nextSendUtcMs"));
        settings.sync();
    }
    // Released after the settings are written, so the next holder of the lock reads the final
    // time.
    sendLock.reset();
    if (success) {
        replyEmail->clear();
        accept();
        return;
    }
    // The text, address and screenshots are left in place, so the same report can be sent again.
    sendButton->setEnabled(true);
    contentPanel->setEnabled(true);
    showStatus(feedbackReplyText(result, tlsSummary()));
}

} // namespace studio
