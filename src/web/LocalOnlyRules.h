#pragma once
// The two rules that keep a web front-end local: which requests of its page
// may load, and which main-frame navigations it may make. Pure, so they are
// tested on tables; BlocksWebView applies them to every page it shows.

#include <QString>
#include <QUrl>

namespace studio {

// The canonical path of the page file's folder followed by "/"; empty when
// the file does not exist.
QString localRootFolder(const QString &pageFile);

// qrc:, data:, blob: and about:blank pass; a local file passes when its
// canonical path lies below rootFolder, or when it is one of the two shared
// scripts "web.js" / "web-catalog.js" of the "../i18n/" folder beside it.
// Everything else (network schemes, links out, missing files) is refused.
bool localRequestAllowed(const QUrl &url, const QString &rootFolder);

// Sub-frames navigate freely; the main frame only to about:blank or to the
// very page it was made for (same absolute file, same query text).
bool localNavigationAllowed(const QUrl &target, bool isMainFrame, const QUrl &pageUrl);

} // namespace studio
