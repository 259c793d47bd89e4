#pragma once

// The pure rules of the feedback report: input checks, the report body,
// the rate limit, and the texts for the server's replies.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace studio {

struct FeedbackScreenshot
{
    QByteArray data; // the encoded image exactly as sent
    QString mime;    // "image/png" or "image/jpeg"
};

namespace feedback {
constexpr int kMaxScreenshots = 3;
constexpr qint64 kMaxScreenshotBytes = 10485760;
constexpr qint64 kMaxPixels = 24000000;
constexpr int kMaxDescription = 4000;
constexpr int kMaxEmail = 254;
constexpr qint64 kSendSpacingMs = 300000;
constexpr int kReplyTimeoutMs = 45000;
constexpr qint64 kReplyReadLimit = 4096;
} // namespace feedback

// The endpoint for a host[:port] setting: https://host/api/kelvaris/feedback.
// An empty or malformed host gives an invalid URL.
QUrl feedbackEndpoint(const QString &hostAndPort);
// Why an endpoint cannot be used (empty when it can).
QString feedbackEndpointProblem(const QUrl &endpoint);

bool isValidReplyEmail(const QString &email);

// Checks the description and the address; on success fills actual (the text
// sent) and returns an empty text, else the message to show. focusEmail tells
// which field the message is about.
QString checkFeedbackInput(const QString &description, const QString &email, QString *actual, bool *focusEmail);

QByteArray feedbackBody(const QString &version, const QString &mode, const QString &controller, const QString &actual,
                        const QList<FeedbackScreenshot> &screenshots);

// The wait message while now is before the stored time, else empty. A stored
// time more than the spacing ahead counts as now + spacing.
QString feedbackWaitText(qint64 nextSendUtcMs, qint64 nowUtcMs);

bool shouldClearSendDelay(int status, int networkError, const QString &errorCode);

struct FeedbackReply
{
    int status = 0;
    int networkError = 0;
    QString networkErrorName; // HostNotFoundError …
    QString networkErrorText;
    QByteArray body; // at most the first 4096 bytes
    QStringList tlsErrors;
    bool timedOut = false;
    bool https = true;
};

bool feedbackSucceeded(const FeedbackReply &reply);
QString feedbackErrorCode(const FeedbackReply &reply);
// The status text shown after a failed reply.
QString feedbackReplyText(const FeedbackReply &reply, const QString &tlsSummaryLine);

QString tlsSummary();

} // namespace studio
