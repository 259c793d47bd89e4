/*
 * Makes the view, its layout and its profile at the first load, then gives each load a fresh page
 * with a channel and bridge of its own. Objects from the page arrive through the bridge and leave
 * as messageReceived; sendMessage goes the other way by running a script in the page. The page
 * puts its navigations to localNavigationAllowed, and the profile's interceptor puts requests to
 * localRequestAllowed. The current page pointer ties this together: it receives what is sent and
 * tells a live load from a replaced one.
 */
#include "web/BlocksWebView.h"

#include "core/Localization.h"
#include "web/BlocksMessageBridge.h"
#include "web/LocalOnlyRules.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace studio {

namespace {

class LocalOnlyPage : public QWebEnginePage
{
public:
    LocalOnlyPage(QWebEngineProfile *profile, QObject *parent, const QUrl &url)
        : QWebEnginePage(profile, parent)
        , pageUrl(url)
    {}

protected:
    // Null refuses the new window, whatever its type.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        return localNavigationAllowed(url, isMainFrame, pageUrl);
    }

private:
    const QUrl pageUrl;
};

class LocalOnlyRequests : public QWebEngineUrlRequestInterceptor
{
public:
    LocalOnlyRequests(const QString &root, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent)
        , rootFolder(root)
    {}

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!localRequestAllowed(info.requestUrl(), rootFolder))
            info.block(true);
    }

private:
    const QString rootFolder;
};

// The language tag the pages get, worked out once per run.
const QString &pageLanguage()
{
    static const QString tag = Localization::messages().isEmpty() ? QString() : Localization::currentLanguage();
    return tag;
}

} // namespace

struct BlocksWebView::Private
{
    BlocksWebView *widget = nullptr;
    QUrl pageUrl;
    bool loaded = false;
    QWebEngineView *view = nullptr;
    // Turns null by itself when the page is destroyed, which sendMessage tests for.
    QPointer<QWebEnginePage> page;
    QWebEngineProfile *profile = nullptr;
    QWebChannel *channel = nullptr;
    BlocksMessageBridge *bridge = nullptr;
    int maximumMessageLength = 10485760;
};

BlocksWebView::BlocksWebView(QWidget *parent, int maximumMessageLength)
    : QWidget(parent)
    , d(std::make_unique<Private>())
{
    d->widget = this;
    d->maximumMessageLength = maximumMessageLength;
}

// The view is the parent of the pages and this widget the parent of the profile, so the base class
// destroys the profile after this body has run.
BlocksWebView::~BlocksWebView()
{
    // The pages must go before the profile they were made on.
    delete d->view;
    d->view = nullptr;
}

void BlocksWebView::load(const QUrl &requested)
{
    QUrl url = requested;
    if (!pageLanguage().isEmpty()) {
        // Added before the page is made: its main frame may only go to an address with the same
        // query text.
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("kelvarisLanguage"), pageLanguage());
        url.setQuery(query);
    }
    // A refused address leaves the page shown before as it was.
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile()) {
        emit failed(Localization::tr("Не найден локальный файл блочного редактора."));
        return;
    }
    d->pageUrl = url;

    // Later loads reuse the profile and its interceptor, so they must name pages under the folder
    // of the first one.
    if (!d->view) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        d->view = new QWebEngineView(this);
        d->profile = new QWebEngineProfile(this);
        d->profile->setUrlRequestInterceptor(new LocalOnlyRequests(localRootFolder(url.toLocalFile()), d->profile));
        d->view->setContextMenuPolicy(Qt::NoContextMenu);
        layout->addWidget(d->view);
    }

    QWebEnginePage *previous = d->page;
    auto *page = new LocalOnlyPage(d->profile, d->view, url);
    d->page = page;
    d->view->setPage(page);
    // deleteLater keeps the old page until control returns to the event loop, so load may be
    // called from one of its signals.
    if (previous)
        previous->deleteLater();

    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);

    // The bridge belongs to the channel and the channel to the page, so both go when their page
    // goes.
    d->channel = new QWebChannel(page);
    d->bridge = new BlocksMessageBridge(d->channel, d->maximumMessageLength);
    d->channel->registerObject(QStringLiteral("kelvarisBridge"), d->bridge);
    page->setWebChannel(d->channel, QWebEngineScript::MainWorld);
    connect(d->bridge, &BlocksMessageBridge::messageReceived, this, &BlocksWebView::messageReceived);

    connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool ok) {
        // A replaced page can still report its end before it is deleted; without this test it
        // would set the state of the new one.
        if (d->page != page)
            return;
        d->loaded = ok;
        if (ok)
            emit documentLoaded();
        else
            emit failed(Localization::tr("Не удалось открыть блочный редактор."));
    });
    // Comes last, so that the settings, the channel and the handler are in place before the page's
    // scripts run.
    page->load(url);
}

void BlocksWebView::sendMessage(const QJsonObject &message)
{
    if (!d->view || !d->page)
        return;
    // The JSON text stands in the script as an argument. While the page has not defined its
    // receiver, the && makes the call do nothing and the message is lost, not queued.
    const QString json = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    d->page->runJavaScript(QStringLiteral("window.KelvarisNative && window.KelvarisNative.receive(") + json
                               + QStringLiteral(");"),
                           QWebEngineScript::MainWorld);
}

bool BlocksWebView::isLoaded() const
{
    return d->loaded;
}

} // namespace studio
