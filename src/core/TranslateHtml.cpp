/*
 * Splits HTML into comments, tags and text runs, translates the runs outside code-like elements
 * and joins the pieces again in order. Without loaded messages the input comes back as it is.
 */
#include "core/TranslateHtml.h"

#include "core/Localization.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextDocumentFragment>

namespace studio::Localization {

QString translateHtml(const QString &html)
{
    if (messages().isEmpty())
        return html;
    // Comments come first, so tags inside them aren't matched on their own. The last alternative
    // takes a stray "<", so no character is dropped.
    static const QRegularExpression token(
        QStringLiteral("<!--[\\s\\S]*?-->|<(/?)([A-Za-z][A-Za-z0-9:-]*)\\b[^>]*>|[^<]+|<"));
    static const QStringList raw{QStringLiteral("code"), QStringLiteral("pre"), QStringLiteral("style"),
                                 QStringLiteral("script"), QStringLiteral("svg")};
    QString result;
    result.reserve(html.size());
    QStringList open;
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString run = m.captured(0);
        if (run.startsWith(QLatin1Char('<'))) {
            const QString name = m.captured(2).toLower();
            if (raw.contains(name)) {
                if (m.captured(1).isEmpty()) {
                    if (!run.endsWith(QLatin1String("/>")))
                        open.append(name);
                } else if (!open.isEmpty() && open.last() == name) {
                    // Only the innermost open element can be closed; a stray closing tag is copied
                    // without effect.
                    open.removeLast();
                }
            }
            result += run;
            continue;
        }
        if (!open.isEmpty()) {
            result += run;
            continue;
        }
        // Entities are decoded for the lookup, as messages are matched as plain text.
        const QString plain = run.contains(QLatin1Char('&')) ? QTextDocumentFragment::fromHtml(run).toPlainText() : run;
        const QString translated = translate(plain);
        if (translated == plain) {
            // Copies the source run, keeping its entities as written.
            result += run;
            continue;
        }
        qsizetype start = 0;
        while (start < run.size() && run.at(start).isSpace())
            ++start;
        qsizetype end = run.size();
        while (end > start && run.at(end - 1).isSpace())
            --end;
        // Escaped again, so a "<" in a translation doesn't become markup.
        result += run.left(start) + translated.trimmed().toHtmlEscaped() + run.mid(end);
    }
    return result;
}

} // namespace studio::Localization
