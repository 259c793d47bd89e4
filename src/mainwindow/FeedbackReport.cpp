/*
 * Turns the user's input into a checked report and the site's answer into text to show. Before
 * sending, the endpoint and input checks return an empty string for "go ahead", and feedbackBody
 * then takes the text that checkFeedbackInput produced. After sending, one FeedbackReply feeds the
 * success test, the error code and the status text, and all three parse its body through
 * replyObject. The functions keep no state between calls: times, replies and the TLS line come in
 * as arguments, so the caller stores the next allowed send time and passes it back.
 */
#include "mainwindow/FeedbackReport.h"

#include "core/Localization.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSslSocket>

namespace studio {

// The pattern lets through only a name and an optional port, so a scheme, a path, a user name or a
// bracketed IPv6 address gives an invalid URL. A port such as 99999 passes the pattern but is
// refused by QUrl, which is why the result is checked again.
QUrl feedbackEndpoint(const QString &hostAndPort)
{
    const QString host = hostAndPort.trimmed();
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9.-]+(?::[0-9]{1,5})?$"));
    if (host.isEmpty() || !shape.match(host).hasMatch())
        return QUrl();
    const QUrl url(QStringLiteral("https://") + host + QStringLiteral("/api/kelvaris/feedback"), QUrl::TolerantMode);
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

QString feedbackEndpointProblem(const QUrl &endpoint)
{
    if (!endpoint.isValid() || endpoint.host().isEmpty())
        return Localization::tr("В этой сборке Kelvaris не задан адрес для отправки сообщений.");
    // feedbackEndpoint writes https itself; this check covers endpoints built in some other way.
    if (endpoint.scheme() != QLatin1String("https"))
        return Localization::tr("Сообщения отправляются только по защищённому адресу https.");
    return QString();
}

bool isValidReplyEmail(const QString &email)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[^\\s@<>(),;:\\x00-\\x1f]+@[^.\\s@<>(),;:\\x00-\\x1f]+(?:\\.[^.\\s@<>(),;:\\x00-\\x1f]+)+$"));
    return email.size() <= feedback::kMaxEmail && pattern.match(email).hasMatch() && !email.startsWith(QLatin1Char('.'))
           && !email.contains(QLatin1String("..")) && !email.contains(QLatin1String(".@"));
}

// Works on trimmed copies and writes actual only on success, so on failure the caller's text is
// left as it was. The description is checked first, and only a bad address sets focusEmail.
QString checkFeedbackInput(const QString &description, const QString &email, QString *actual, bool *focusEmail)
{
    *focusEmail = false;
    QString text = description.trimmed();
    if (text.isEmpty())
        return Localization::tr("Добавьте описание перед отправкой.");
    const QString address = email.trimmed();
    if (!address.isEmpty()) {
        if (!isValidReplyEmail(address)) {
            *focusEmail = true;
            return Localization::tr("Проверьте адрес электронной почты или оставьте поле пустым.");
        }
        // The address travels inside the description and counts towards its limit. With a
        // 20-character address the suffix is 29 long, so a description of 3980 gives 4009 and the
        // message asks to cut 9.
        const QString suffix = QStringLiteral("\n\nEmail: ") + address;
        if (text.size() + suffix.size() > feedback::kMaxDescription)
            return Localization::tr("Сократите описание на %1 симв., чтобы добавить адрес.")
                .arg(text.size() + suffix.size() - feedback::kMaxDescription);
        text += suffix;
    }
    // Without an address this is the only length check. The message spells out 4000, so it has to
    // change together with kMaxDescription.
    if (text.size() > feedback::kMaxDescription)
        return Localization::tr("В описании должно быть не больше 4000 символов.");
    *actual = text;
    return QString();
}

// The whole user text goes into "actual"; "steps" and "expected" carry a fixed filler. Base64
// makes each image a third larger: 10485760 bytes become 13981016 characters.
QByteArray feedbackBody(const QString &version, const QString &mode, const QString &controller, const QString &actual,
                        const QList<FeedbackScreenshot> &screenshots)
{
    QJsonArray shots;
    for (const FeedbackScreenshot &shot : screenshots)
        shots.append(QJsonObject{{QStringLiteral("mime"), shot.mime},
                                 {QStringLiteral("data"), QString::fromLatin1(shot.data.toBase64())}});
    // QJsonObject keeps its keys sorted, so the body's keys are in ascending order.
    const QJsonObject body{
        {QStringLiteral("schema"), 1},
        {QStringLiteral("version"), version},
        {QStringLiteral("mode"), mode},
        {QStringLiteral("controller"), controller},
        {QStringLiteral("steps"), QStringLiteral("Не указано")},
        {QStringLiteral("actual"), actual},
        {QStringLiteral("expected"), QStringLiteral("Не указано")},
        {QStringLiteral("screenshots"), shots},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QString feedbackWaitText(qint64 nextSendUtcMs, qint64 nowUtcMs)
{
    // Caps the wait shown at the spacing, 5:00, even if the clock was set back after the time was
    // stored.
    const qint64 next = std::min(nextSendUtcMs, nowUtcMs + feedback::kSendSpacingMs);
    if (nowUtcMs >= next)
        return QString();
    // Rounds up, so the last millisecond still shows 0:01 and not 0:00. For example, 61001 ms left
    // gives 62 seconds, shown as 1:02.
    const qint64 seconds = (next - nowUtcMs + 999) / 1000;
    return Localization::tr("Следующее сообщение можно отправить через %1:%2.")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// True means the user may try again at once. A refusal by the site (4xx) clears the delay, except
// 429, which is itself a request to wait. Success and redirects keep it.
bool shouldClearSendDelay(int status, int networkError, const QString &errorCode)
{
    // No HTTP status came back. A timeout (4) is not in the list, because the site may already
    // have received the report.
    if (status <= 0)
        return networkError == 1 || networkError == 3 || networkError == 6 || networkError == 101 || networkError == 103
               || networkError == 105;
    if (status >= 400 && status <= 499)
        return status != 429;
    if (status >= 500)
        return errorCode == QLatin1String("mail_unavailable");
    return false;
}

namespace {

// Text that is not a JSON object, including one cut off by the limit, gives an empty object, so
// callers see missing keys and need no error path.
QJsonObject replyObject(const FeedbackReply &reply)
{
    return QJsonDocument::fromJson(reply.body.left(feedback::kReplyReadLimit)).object();
}

} // namespace

// "ok" must be the JSON boolean true: 1 or "true" does not count, nor does another 2xx status.
bool feedbackSucceeded(const FeedbackReply &reply)
{
    const QJsonValue ok = replyObject(reply).value(QStringLiteral("ok"));
    return reply.networkError == 0 && reply.status == 200 && ok.isBool() && ok.toBool();
}

// The code is shown to the user as well as compared, so line breaks are collapsed and the length
// is cut. A missing or non-string "error" gives an empty code.
QString feedbackErrorCode(const FeedbackReply &reply)
{
    return replyObject(reply).value(QStringLiteral("error")).toString().simplified().left(120);
}

QString feedbackReplyText(const FeedbackReply &reply, const QString &tlsSummaryLine)
{
    const QString errorCode = feedbackErrorCode(reply);
    const bool tlsProblem = !reply.tlsErrors.isEmpty() || reply.networkError == 6;
    const int status = reply.status;
    QString main;
    // Covers both no status (0) and a 2xx that was not accepted as success. TLS trouble is tested
    // first, since it also arrives as a network error and would otherwise get a more general text.
    if (status < 300) {
        if (tlsProblem)
            main = reply.tlsErrors.isEmpty() ? Localization::tr("Не удалось установить защищённое соединение с сайтом.")
                                             : Localization::tr("Не удалось проверить сертификат сайта.");
        else if (reply.timedOut || reply.networkError == 4)
            main = Localization::tr("Истекло время ожидания ответа от сайта.");
        else if (reply.networkError == 3)
            main = Localization::tr("Не удалось найти адрес сайта.");
        else if (reply.networkError >= 101 && reply.networkError <= 199)
            main = Localization::tr("Прокси-сервер не смог соединиться с сайтом.");
        else if (reply.networkError != 0)
            main = Localization::tr("Соединение с сайтом прервалось.");
        else
            main = Localization::tr("Сайт не подтвердил отправку отчёта.");
    } else if (status == 404 || status == 405) {
        main = Localization::tr("Сайт не принял запрос на отправку отчёта по этому адресу.");
    } else if (status == 407) {
        main = Localization::tr("Прокси-сервер запросил авторизацию.");
    } else if (status == 413) {
        main = Localization::tr("Отчёт слишком большой. Уберите один из скриншотов и повторите отправку.");
    } else if (status == 415) {
        main = Localization::tr("Сайт отклонил формат запроса или скриншота.");
    } else if (status == 429) {
        main = Localization::tr("Слишком много сообщений. Повторите отправку позже.");
    } else if (errorCode == QLatin1String("mail_unavailable")) {
        // Tested before the general 5xx and 4xx texts, which would otherwise hide this more exact
        // cause.
        main = Localization::tr("Сайт получил отчёт, но не смог передать его в почту.");
    } else if (status >= 500) {
        main = Localization::tr("Сайт не смог обработать отчёт.");
    } else if (status >= 400) {
        main = Localization::tr("Сайт отклонил отчёт.");
    } else {
        // Only 300 to 399 get here.
        main = Localization::tr("Сайт перенаправил запрос на другой адрес.");
    }
    // Technical details follow the main sentence, one per line, such as "HTTP 503 · error:
    // mail_unavailable".
    QStringList lines{main};
    if (status > 0)
        lines << QStringLiteral("HTTP %1").arg(status)
                     + (errorCode.isEmpty() ? QString() : QStringLiteral(" · error: %1").arg(errorCode));
    if (reply.networkError != 0)
        lines << QStringLiteral("Qt %1 (%2) · %3")
                     .arg(reply.networkErrorName)
                     .arg(reply.networkError)
                     .arg(reply.networkErrorText.simplified().left(280));
    // With no status over https the TLS setup may be the cause, so its summary is added even
    // without a reported TLS error.
    if (tlsProblem || (status == 0 && reply.https)) {
        lines << tlsSummaryLine;
        lines << reply.tlsErrors;
    }
    return lines.join(QLatin1Char('\n'));
}

// The three values go into one arg() call, so a percent sign inside a backend name is not taken
// for a placeholder.
QString tlsSummary()
{
    const QString active = QSslSocket::activeBackend();
    const QString available = QSslSocket::availableBackends().join(QStringLiteral(", "));
    return Localization::tr("TLS · %1 · доступные модули %2 · Qt %3")
        .arg(active.isEmpty() ? QStringLiteral("—") : active, available.isEmpty() ? QStringLiteral("—") : available,
             QString::fromLatin1(qVersion()));
}

} // namespace studio
