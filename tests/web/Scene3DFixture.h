/*
 * Drives a Simulation3DPage by handing it the messages a front-end would send and recording what
 * it sends back. robot() records go into landState(), whose result is a project state for
 * Page::load(). An observer sorts the page's messages into toPage and toHost, and sent() and
 * kinds() search the first of these. confirm() takes its request id from that record, so a load
 * must have been sent before it can be answered.
 */
#pragma once
// A shown 3D page without a host (the installation has no 3D files), whose
// front-end the test speaks for; what the page sends to the front-end and
// to the host is recorded.
#include "web/Simulation3DPage.h"

#include "core/Prompts.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>

namespace scene3d {

inline QJsonObject scene(const QJsonObject &payload)
{
    return QJsonObject{{"type", "scene"}, {"message", payload}};
}

// An empty program leaves out the whole "program" object, and assigned then has no effect.
inline QJsonObject robot(const QString &id, const QString &controller, const QString &program = QString(),
                         bool assigned = true)
{
    QJsonObject record{{"id", id}, {"name", id}, {"options", QJsonObject{{"controller", controller}}}};
    if (!program.isEmpty())
        record.insert("program", QJsonObject{{"reference", QJsonObject{{"path", program}}}, {"assigned", assigned}});
    return record;
}

inline QJsonObject landState(const QJsonArray &robots, const QString &active = QString())
{
    return QJsonObject{{"options", QJsonObject{{"participants", robots}, {"activeRobotId", active}}}};
}

struct Page
{
    QTemporaryDir installation;
    std::shared_ptr<studio::ScriptedPrompts> prompts = std::make_shared<studio::ScriptedPrompts>();
    QList<QJsonObject> toPage;
    QList<QJsonObject> toHost;
    std::unique_ptr<studio::Simulation3DPage> page;

    // Pass false to test the page before its front-end reports ready, then call makeReady() when
    // needed.
    explicit Page(bool ready = true)
    {
        studio::Simulation3DPage::setInstallationFolderForTests(installation.path());
        page = std::make_unique<studio::Simulation3DPage>();
        page->setPrompts(prompts);
        // Installed before show() and makeReady(), so that messages these cause are recorded too.
        page->setMessageObserverForTests(
            [this](bool host, const QJsonObject &message) { (host ? toHost : toPage).append(message); });
        page->resize(320, 200);
        page->show();
        if (ready)
            makeReady();
    }
    ~Page()
    {
        // The page goes first, while the folder and the lists its observer writes to still exist.
        page.reset();
        studio::Simulation3DPage::setInstallationFolderForTests(QString());
    }

    void makeReady()
    {
        page->handlePageMessage(scene(QJsonObject{{"kind", "ready"}}));
        // Runs events already queued, without waiting for later ones.
        QCoreApplication::processEvents();
    }

    // The payloads of the scene messages of one kind sent to the front-end.
    QList<QJsonObject> sent(const QString &kind) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &message : toPage) {
            const QJsonObject payload = message.value("message").toObject();
            if (message.value("type") == QJsonValue("scene") && payload.value("kind") == QJsonValue(kind))
                out.append(payload);
        }
        return out;
    }
    QStringList kinds() const
    {
        // Keeps one item per message in toPage, in order; a message without a kind gives an empty
        // string.
        QStringList out;
        for (const QJsonObject &message : toPage)
            out.append(message.value("message").toObject().value("kind").toString());
        return out;
    }

    // Installs a project and confirms its load.
    void load(const QJsonObject &state, const QString &folder = QString())
    {
        page->setProject(state, folder);
        confirm(true);
    }
    void confirm(bool success)
    {
        // Answers the newest load: after requests 1 and 2 the reply carries 2. With none recorded
        // it carries 0.
        const QList<QJsonObject> loads = sent("desktopLoadProject");
        page->handlePageMessage(
            scene(QJsonObject{{"kind", "desktopProjectRestored"},
                              {"requestId", loads.isEmpty() ? 0 : loads.last().value("requestId").toInt()},
                              {"success", success}}));
    }
};

} // namespace scene3d
