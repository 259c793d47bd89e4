#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace studio {

// Shows one local page file in an isolated web view (an off-the-record
// profile of its own, requests kept to the first page's folder, no new
// windows, no navigation away) and carries JSON objects both ways: the
// page posts to the web-channel object "kelvarisBridge", the studio calls
// the page's KelvarisNative.receive. The blocks editor and the 3D page each
// own one (10 MiB and 64 MiB messages).
class BlocksWebView : public QWidget
{
    Q_OBJECT
public:
    explicit BlocksWebView(QWidget *parent = nullptr, int maximumMessageLength = 10485760);
    ~BlocksWebView() override;

    void load(const QUrl &url);
    void sendMessage(const QJsonObject &message);
    bool isLoaded() const;

signals:
    void messageReceived(const QJsonObject &message);
    void documentLoaded();
    void failed(const QString &message);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace studio
