/*
 * Judges requests by canonical paths, in which links and ".." are resolved, so a link inside the
 * folder that leads out of it counts as outside. The root folder must come from localRootFolder,
 * since it is compared as a plain text prefix. Navigation is judged apart, by the page's own
 * address.
 */
#include "web/LocalOnlyRules.h"

#include <QFileInfo>

namespace studio {

QString localRootFolder(const QString &pageFile)
{
    const QString folder = QFileInfo(QFileInfo(pageFile).absolutePath()).canonicalFilePath();
    // The closing slash keeps siblings out: "/app/blocks/" is no prefix of "/app/blocks2/x.js".
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/');
}

bool localRequestAllowed(const QUrl &url, const QString &rootFolder)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("qrc") || scheme == QLatin1String("data") || scheme == QLatin1String("blob"))
        return true;
    if (url.toString() == QLatin1String("about:blank"))
        return true;
    if (!url.isLocalFile() || rootFolder.isEmpty())
        return false;
    const QFileInfo file(url.toLocalFile());
    const QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    if (canonical.startsWith(rootFolder))
        return true;
    const QString name = file.fileName();
    if (name != QLatin1String("web.js") && name != QLatin1String("web-catalog.js"))
        return false;
    const QString shared = QFileInfo(rootFolder + QLatin1String("../i18n/") + name).canonicalFilePath();
    return !shared.isEmpty() && canonical == shared;
}

bool localNavigationAllowed(const QUrl &target, bool isMainFrame, const QUrl &pageUrl)
{
    if (!isMainFrame)
        return true;
    if (target.toString() == QLatin1String("about:blank"))
        return true;
    if (!target.isLocalFile())
        return false;
    // Compared as text, so the language item that BlocksWebView adds has to match too.
    if (target.query() != pageUrl.query())
        return false;
    return QFileInfo(target.toLocalFile()).absoluteFilePath() == QFileInfo(pageUrl.toLocalFile()).absoluteFilePath();
}

} // namespace studio
